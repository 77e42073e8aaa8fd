// qdc7316 as a child process that a test can watch and signal while it runs:
// no display, its standard error read as it comes, a real signal sent to it.
#pragma once
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <string>

class ProgramChild {
public:
    // extra: environment variables to set ("NAME=value").
    ProgramChild(const QStringList& arguments, const QString& folder,
                 const QStringList& extra = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        environment.insert("XDG_RUNTIME_DIR", FRuntime.path());
        for (const QString& item : extra)
            environment.insert(item.section('=', 0, 0), item.section('=', 1));
        FProcess.setProcessEnvironment(environment);
        FProcess.setWorkingDirectory(folder);
        FProcess.setProgram(QDC7316_PROGRAM);
        FProcess.setArguments(arguments);
    }
    ~ProgramChild() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
    }
    ProgramChild(const ProgramChild&) = delete;
    ProgramChild& operator=(const ProgramChild&) = delete;

    QProcess& Process() { return FProcess; }
    bool Start() {
        FProcess.start();
        return FProcess.waitForStarted(30000);
    }
    // Waits until standard error holds text; false when the program ended or
    // the time was up first.
    bool WaitForError(const std::string& text, int millis) {
        QElapsedTimer elapsed;
        elapsed.start();
        FProcess.setReadChannel(QProcess::StandardError); // what waitForReadyRead waits for
        while (Err().find(text) == std::string::npos && FProcess.state() == QProcess::Running) {
            const qint64 left = millis - elapsed.elapsed();
            if (left <= 0)
                break;
            FProcess.waitForReadyRead(int(left));
        }
        return Err().find(text) != std::string::npos;
    }
    void Signal(int signal) { ::kill(pid_t(FProcess.processId()), signal); }
    bool WaitForExit(int millis) {
        return FProcess.state() == QProcess::NotRunning || FProcess.waitForFinished(millis);
    }
    // The exit status, or -1 when the program was ended by a signal.
    int Status() const {
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    }
    const std::string& Err() {
        FErr += FProcess.readAllStandardError().toStdString();
        return FErr;
    }
    const std::string& Out() {
        FOut += FProcess.readAllStandardOutput().toStdString();
        return FOut;
    }

private:
    QTemporaryDir FRuntime;
    QProcess FProcess;
    std::string FErr, FOut;
};
