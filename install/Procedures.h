// The two actions of the installer: install from the distribution folder and
// remove what an installation made. Both run start to end in one call.
#pragma once
#include "InstallDatabase.h"
#include "ProgMan.h"
#include "ProgressView.h"
#include "ShellActions.h"

#include <QString>

struct ProcedureContext {
    InstallDatabase& database;
    platform::DdeClientConv& conversation;
    ProgressView& view;
    QString sourceFolder;  // where the running program lies
    QString folder;        // F: the destination folder
    QString group;         // G: the Start Menu group
    QString defaultFolder; // the database's Path as read at start-up
    QString& errorText;
};

class Procedure {
public:
    explicit Procedure(ProcedureContext context)
        : FContext(context), FShell(context.conversation, context.view) {}
    virtual ~Procedure() = default;
    // False when the folder or group was refused and nothing was done.
    virtual bool Run() = 0;

    ShellActions& Shell() { return FShell; }

protected:
    // Shows "[name]" and "[description]", then the status; false when the
    // name is refused.
    bool BeginItem(const QString& fileName, const QString& description, const QString& status);
    // Names that could reach outside our folders are reported and passed over.
    bool Refuse(const QString& fileName);
    // A folder or group that cannot be used is refused with a message.
    bool NamesAccepted();
    QString InFolder(const QString& fileName) const;

    ProcedureContext FContext;
    ShellActions FShell;
};

class InstallProcedure : public Procedure {
public:
    using Procedure::Procedure;
    bool Run() override;
    void ProcessFile(const QString& fileName, const QString& description, bool icon);

private:
    void CopyTemplates();
    void CopyUninstaller(const QString& uninstaller);
    void UpdateInstalledDatabase();
    void PostLaunch();
};

class RemovalProcedure : public Procedure {
public:
    using Procedure::Procedure;
    bool Run() override;
    void ProcessFile(const QString& fileName, const QString& description);

private:
    void DeleteTemplates();
};
