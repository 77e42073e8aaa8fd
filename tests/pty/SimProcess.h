// qdc7316-sim as a child process: the device path from its first line, its
// commands on standard input, and an end that never leaves it running.
#pragma once
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

class SimProcess {
public:
    explicit SimProcess(const QStringList& arguments) {
        FProcess.setProgram(SIM_PROGRAM);
        FProcess.setArguments(arguments);
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        FProcess.start();
        if (!FProcess.waitForStarted(10000))
            return;
        while (!FProcess.canReadLine() && FProcess.state() == QProcess::Running)
            if (!FProcess.waitForReadyRead(10000))
                break;
        if (FProcess.canReadLine())
            FPath = QString::fromLocal8Bit(FProcess.readLine()).trimmed();
    }
    ~SimProcess() {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The terminal's device path; empty when the simulator did not start.
    const QString& Path() const { return FPath; }
    void Command(const char* line) {
        FProcess.write(QByteArray(line) + "\n");
        FProcess.waitForBytesWritten(1000);
    }
    // Ends it with SIGTERM; its exit code, or -1 when it had to be killed.
    int Terminate() {
        FProcess.terminate();
        if (FProcess.waitForFinished(5000))
            return FProcess.exitCode();
        FProcess.kill();
        FProcess.waitForFinished(5000);
        return -1;
    }
    // Ends it with SIGKILL, as a crash would: nothing of its own clean-up runs.
    void Kill() {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    // A real signal to the simulator (SIGKILL, SIGSTOP, SIGCONT ...).
    void Signal(int signal) { ::kill(pid_t(FProcess.processId()), signal); }
    bool WaitForExit(int millis) {
        return FProcess.state() == QProcess::NotRunning || FProcess.waitForFinished(millis);
    }
    int ExitCode() const { return FProcess.exitCode(); }
    // What it has said after the first line.
    QString Output() {
        FOutput += QString::fromLocal8Bit(FProcess.readAllStandardOutput());
        return FOutput;
    }
    // Waits until what it has said holds text; false when the time is up first.
    bool WaitForOutput(const QString& text, int millis) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!Output().contains(text) && FProcess.state() == QProcess::Running) {
            const qint64 left = millis - elapsed.elapsed();
            if (left <= 0)
                break;
            FProcess.waitForReadyRead(int(left));
        }
        return Output().contains(text);
    }
    QString Errors() { return QString::fromLocal8Bit(FProcess.readAllStandardError()); }

private:
    QProcess FProcess;
    QString FPath;
    QString FOutput;
};
