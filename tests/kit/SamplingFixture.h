// The program connected to the simulated module, ready for sampling runs of
// channel 2: the sampling tool's tests and the analysis of their windows.
#pragma once
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MainForm.h"
#include "SampleForm.h"
#include "SessionFixture.h"

#include <QTimer>

#include <functional>
#include <vector>

// A sine on channel 2 and a quiet converter, so the samples can be checked.
class SamplingFixture : public SessionFixture {
protected:
    // The bench to sample; a fixture of its own may choose another signal.
    virtual sim::BenchOptions BenchForSampling() {
        sim::BenchOptions options;
        options.inputs[2] = sim::Signal::Sine(1.0, 50.0, 2.048);
        options.noiseLsb = 0;
        return options;
    }
    void SetUp() override {
        Start(BenchForSampling());
        Connect();
        ASSERT_EQ(SerialForm->Link->State, 9);
        MainForm->Timer1->stop();
        clock.SetStepMicros(500); // fewer polls per quiet time; bytes still in order
        MainForm->menuInputCHClick(2);
    }
    void ChooseSize(const QString& size) {
        SampleForm->SampleSizeComboBox->setCurrentText(size);
        SampleForm->SampleSizeComboBoxChange();
    }
    // Calls the action once the tool's window caption reads the text.
    void When(const QString& caption, std::function<void()> action) {
        auto* watch = new QTimer(SampleForm);
        watch->setInterval(0);
        QObject::connect(watch, &QTimer::timeout, [watch, caption, action] {
            if (SampleForm->windowTitle().startsWith(caption)) {
                watch->stop();
                action();
            }
        });
        watch->start();
    }
    std::vector<int> UploadedCodes(int channel) {
        std::vector<int> codes;
        GraphChannel& c = UploadGraphForm->Painter->Channel(channel);
        for (unsigned r = 0; r < UploadGraphForm->Painter->NumRecords(); ++r)
            codes.push_back(c.Data[int(r)]);
        return codes;
    }
};
