// A small plot for the Analysis window: one trace drawn as a line or as bars,
// labelled markers, dashed reference levels and axes with round-number ticks.
// It paints the same on screen, into a PNG picture and into an SVG drawing.
#pragma once
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class AnalysisPlot : public QWidget {
    Q_OBJECT
public:
    enum class TraceStyle { Line, Bars };
    struct Marker {
        double X = 0;
        double Y = 0;
        QString Label;
    };
    struct Level {
        double Y = 0;
        QString Label;
    };

    explicit AnalysisPlot(QWidget* parent = nullptr);

    void SetTitle(const QString& title);
    const QString& Title() const { return FTitle; }
    void SetAxisTitles(const QString& x, const QString& y);
    // NaN values leave a gap.
    void SetTrace(std::vector<double> x, std::vector<double> y, TraceStyle style);
    void SetMarkers(std::vector<Marker> markers);
    void SetLevels(std::vector<Level> levels);
    // A fixed value range; without it the range follows the trace.
    void SetYRange(std::optional<std::pair<double, double>> range);
    // Shown instead of the trace (why there is none).
    void SetMessage(const QString& message);
    const QString& Message() const { return FMessage; }
    std::size_t PointCount() const { return FX.size(); }
    const std::vector<Marker>& Markers() const { return FMarkers; }
    const std::vector<Level>& Levels() const { return FLevels; }

    void Render(QPainter& painter, const QRectF& area) const;
    // The picture at the given size; false with the reason when it cannot be written.
    bool SavePng(const QString& fileName, QSize size, QString& error) const;
    bool SaveSvg(const QString& fileName, QSize size, QString& error) const;

    QSize sizeHint() const override { return {640, 360}; }
    QSize minimumSizeHint() const override { return {320, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FTitle;
    QString FXTitle;
    QString FYTitle;
    std::vector<double> FX;
    std::vector<double> FY;
    TraceStyle FStyle = TraceStyle::Line;
    std::vector<Marker> FMarkers;
    std::vector<Level> FLevels;
    std::optional<std::pair<double, double>> FYRange;
    QString FMessage;
};
