#include "main.h"
#include "platform/application.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    Application->Initialize();
    Application->CreateForm(frmMain);
    Application->Run();
    return 0;
}
