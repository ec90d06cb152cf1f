#pragma once

// A fresh main window per test, with its dialog and boxes answered through
// the event loop, and a readable view of the map store.

#include "dialog_answerer.h"
#include "main.h"
#include "support/temp_dir.h"

#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// The map as the store holds it: the first MapWidth cells of each map row.
struct StoreSnapshot {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::string> rows;

    bool operator==(const StoreSnapshot &) const = default;
};
StoreSnapshot CurrentStore();
void PrintTo(const StoreSnapshot &store, std::ostream *out);

// Empties the map store and the found routes and lifts any budget cap or
// ceiling, as at program start.
void ResetProgramState();

// Every stage text of panel 0 fits inside the panel, whole, in the status
// line's font.
void ExpectEveryStageTextFitsPanelZero(const TfrmMain &form);

using CaptionAndText = std::pair<QString, QString>;

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override;

    // One click of the button, with the dialog answered by `path`.
    void Load(const std::string &path, int filterIndex = 0);
    // Writes `bytes` to a file of the test's folder and loads it.
    void LoadBytes(const std::string &bytes);

    QString Panel(int index) const { return form->sbStatus->PanelText(index); }
    // A key as the user types it: to the control with the focus, else to the
    // window.
    void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The boxes shown since the last Clear(), and panel 0 behind each.
    std::vector<CaptionAndText> Boxes() const;
    std::vector<QString> PanelsBehindBoxes() const { return behindBoxes; }
    void Clear();

    TempDir dir;
    DialogAnswerer answerer;
    std::unique_ptr<TfrmMain> form;
    std::vector<QString> behindBoxes;
};

// Runs `during` once, at the first dispatch inside a running command at which
// panel 0 reads `stage` and `ready()` holds.
class DuringStage {
public:
    DuringStage(
        const TfrmMain *window, QString stage, std::function<void()> during,
        std::function<bool()> ready = [] { return true; });
    bool Done() const { return done_; }

private:
    QTimer poll_;
    bool done_ = false;
};
