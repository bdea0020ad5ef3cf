// Entry: the application object, its title, the main window and the loop.
#include <cstdio>

#include "app/forms.h"
#include "app/frmMain.h"

int main() {
    try {
        TApplication Application;
        Application.Initialize();
        Application.Title = "3D Zindelor";
        Application.CreateForm(Form1);
        Application.Run();
    } catch (const platform::PlatformUnavailable& missing) {
        std::fprintf(stderr, "%s.\n", missing.what());
        return 1;
    }
    return 0;
}
