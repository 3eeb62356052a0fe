#pragma once

#include "app/ui/devicelistactions.h"
#include "app/ui/mainwindow.h"
#include "app/ui/programblock.h"
#include "base/apphome.h"
#include "db/database.h"
#include "devices/ui/devicegrid.h"
#include "support/fakeshell.h"
#include "support/scriptedprompter.h"
#include "support/testhome.h"

// The whole program started on a test home, as a person starts it: the program block with its
// main window, the scripted questions and the faked outside programs. Only for tests that link
// the windows.
struct RunningProgram
{
    explicit RunningProgram(const TestHome &home)
        : appHome(home.folder()), program(appHome, QStringLiteral("kx"), prompter, shell)
    {
        appHome.prepare();
        started = program.start() == ProgramBlock::Started::MainWindow;
    }
    AppHome appHome;
    ScriptedPrompter prompter;
    FakeShell shell;
    ProgramBlock program;
    bool started = false;
    MainWindow &window() { return *program.mainWindow(); }
    DeviceListActions &list() { return *program.deviceList(); }
    DeviceGrid &grid() { return *program.deviceList()->grid(); }
    Database &db() { return program.context().db; }
};
