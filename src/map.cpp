#include "main.h"
#include "map_file.h"
#include "map_store.h"
#include "platform/application.h"
#include "platform/file_names.h"

#include <string>
#include <vector>

bool TfrmMain::ParseMap()
{
    try {
        // A large file takes a while to read: the window handles its events
        // meanwhile; a close ends the read and the command.
        std::vector<std::string> lines =
            ReadMapLines(FileNameBytes(odMapa->FileName).toStdString(), [this] {
                LoadTurn({std::nullopt, nullptr, Texts::EscapeStopsTheRead});
            });
        StoreMapLines(lines);
        return true;
    } catch (const EStop &) {
        // Stopped by the user: the map before stays, and nothing is wrong.
        SetStatus(Texts::Ready);
        return false;
    } catch (const std::exception &) {
        // Every cause ends the same way; the user is not shown which.
    }
    Application->MessageBox(Texts::ReadError, Texts::ErrorCaption, MB_ICONERROR);
    SetStatus(Texts::Ready);
    return false;
}
