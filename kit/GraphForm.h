// The graph window: hosts one graph painter with its view commands, channel
// buttons, statistics panel and measurement files. Several exist at once: the
// real-time graph, one per loaded file and one per sampling run.
#pragma once
#include <QFrame>
#include <QMainWindow>

class OvGraphPainter;
class TGraphForm;

extern TGraphForm* GraphForm;       // the real-time graph
extern TGraphForm* UploadGraphForm; // the most recent sampling run's window
// While set, readings go to UploadGraphForm instead of GraphForm.
extern bool RouteToUploadGraph;
// Save options shared by every graph window.
extern bool IncludeHeaderLine;
extern bool IncludeLineNumbers;

// The one entry through which a reading reaches a graph.
void Graph_Data_Point(unsigned channel, long value);

class TGraphForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TGraphForm(QWidget* owner = nullptr);
    ~TGraphForm() override;

    // Refreshes the four scale labels and the statistics fields.
    void ScaleChange(QObject* sender = nullptr);
    void SetSubLsbs(int n);
    // The code range's home scales (with a 2 % margin), XLeft 0 and XRight the ring.
    void SetHomeScales();

    QFrame* Panel1; // the plot panel: the painter fills it
    OvGraphPainter* Painter = nullptr;
    bool Unsaved = false;
    int SubLsbCount = 0;
};
