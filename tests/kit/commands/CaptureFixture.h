// What the capture tests share: a folder of their own with the kit firmware
// beside them, the lines a capture reports, and the codes of a file's column.
#pragma once
#include "CaptureCommand.h"
#include "FirmwareFolder.h"
#include "MeasurementFile.h"
#include "ProgramOptions.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The program's options of a command line given without the program's name.
inline ProgramOptions ParseWords(std::vector<std::string> words) {
    words.insert(words.begin(), "qdc7316");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    return ParseProgramOptions(int(argv.size()), argv.data());
}

class CaptureFixture : public ::testing::Test {
protected:
    // Where a command reports to: the lines are kept, and onLine sees each.
    CaptureReport Listener() {
        return [this](const std::string& line, bool) {
            lines.push_back(line);
            if (onLine)
                onLine(line);
        };
    }
    CaptureOutcome Run(const CaptureRequest& request) {
        lines.clear();
        return RunCaptureCommand(request, Listener());
    }
    std::string Path(const std::string& name) const {
        return (std::filesystem::path(dir.path().toStdString()) / name).string();
    }
    std::string Said() const {
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }
    // The file's only column in use, as codes.
    static std::vector<int> Codes(const Measurements& data) {
        std::vector<int> codes;
        for (std::size_t r = 0; r < data.RowCount(); ++r)
            codes.push_back(data.Row(r).back());
        return codes;
    }

    FirmwareFolder firmware;
    QTemporaryDir dir;
    std::vector<std::string> lines;
    std::function<void(const std::string&)> onLine;
};
