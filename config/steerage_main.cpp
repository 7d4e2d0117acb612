// Steerage: the configuration utility's dialog program.
#include "config_dialog.h"
#include "resource_ids.h"
#include "texts.h"

#include <commctrl.h>
#include <ole2.h>

// Runs the main dialog as the whole program between OleInitialize and OleUninitialize. The inner
// block destroys the dialog and releases its catalog before OLE shuts down. The exit code is 1
// when OLE does not start or the dialog ends with IDABORT, otherwise 0.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace quenby::config;
    if (FAILED(OleInitialize(nullptr))) {
        MessageBoxW(nullptr, LoadText(IDS_COM_INIT_FAILED).c_str(), nullptr, MB_OK | MB_ICONERROR);
        return 1;
    }
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TREEVIEW_CLASSES | ICC_USEREX_CLASSES |
                                                 ICC_PROGRESS_CLASS | ICC_ANIMATE_CLASS |
                                                 ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    int exitCode = 0;
    {
        ConfigDialog dialog;
        exitCode = dialog.DoModal(nullptr) == IDABORT ? 1 : 0;
        dialog.ReleaseCatalog();
    }
    OleUninitialize();
    return exitCode;
}
