// Loads map files through the real main window, headless, one click of
// "Načíst mapu" per file in the same window, and prints what came of each load
// as one JSON line (and the map store after it with --print-map): "seconds"
// from the click on, "load_seconds" from the file's choice in the dialog on
// (read, search, choice, marking and drawing), "search_seconds" the search
// stage alone (search, choice, marking), and "longest_wait_seconds" the
// longest time in the load during which a pending event waited to be handled.
// "route_seconds" runs from the file's choice until the grid drew the
// shortest route: while the count ran, or at the load's end.
// With --progress-every, "progress" lists what the progress bar and its text
// showed at that pace: seconds from the click, the thousandths done (null
// while the bar only shows that work goes on), and the text beside the bar.

#include "dialog_answerer.h"
#include "main.h"
#include "platform/application.h"
#include "process_memory.h"
#include "tool_command_line.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

QByteArray jsonText(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A member's value as JSON text: through Qt's JSON, or a count written
// exactly (Qt's numbers are doubles, exact only up to 2^53).
struct JsonValueText {
    template <class Value> JsonValueText(const Value &value) : text(jsonText(QJsonValue(value))) {}
    static JsonValueText Count(const RouteCount &count)
    {
        JsonValueText value(QJsonValue{});
        value.text = QByteArray::fromStdString(count.get_str());
        return value;
    }
    QByteArray text;
};

// Qt's JSON objects sort their keys; the line keeps the documented order.
QByteArray jsonObjectInOrder(const std::vector<std::pair<const char *, JsonValueText>> &members)
{
    QByteArray line = "{";
    for (const auto &[key, value] : members) {
        if (line.size() > 1)
            line += ", ";
        line += jsonText(QString::fromLatin1(key)) + ": " + value.text;
    }
    return line + "}";
}

// The estimate panel 1 shows, or null when the count is exact or none was made.
JsonValueText estimateJson(const std::optional<RouteEstimate> &estimate)
{
    if (!estimate)
        return JsonValueText(QJsonValue());
    const auto decimal = [](const WideReal &x) {
        return QString::fromStdString(x.rounded().get_str());
    };
    JsonValueText value(QJsonValue{});
    value.text = jsonObjectInOrder({
        {"value", decimal(estimate->value)},
        {"low", decimal(estimate->low)},
        {"high", decimal(estimate->high)},
        {"confidence", estimate->confidence},
        {"repetitions", estimate->repetitions},
        {"seconds", estimate->seconds},
        {"method", QString::fromLatin1(RouteEstimate::Method)},
    });
    return value;
}

void printMapStore()
{
    for (std::int32_t y = 0; y < MapHeight; ++y) {
        std::string row;
        row.reserve(static_cast<std::size_t>(MapWidth) + 1);
        for (std::int32_t x = 0; x < MapWidth; ++x)
            row += MapCell(x, y);
        row += '\n';
        std::fwrite(row.data(), 1, row.size(), stdout);
    }
}

// The longest stretch of the load in which a pending event could not run.
double longestWait(const std::vector<std::chrono::steady_clock::time_point> &dispatches,
                   std::chrono::steady_clock::time_point from,
                   std::chrono::steady_clock::time_point to)
{
    std::chrono::steady_clock::duration longest{};
    std::chrono::steady_clock::time_point last = from;
    for (const auto &at : dispatches) {
        if (at <= from || at >= to)
            continue;
        longest = std::max(longest, at - last);
        last = at;
    }
    longest = std::max(longest, to - last);
    return std::chrono::duration<double>(longest).count();
}

// One click of "Načíst mapu" with the dialog answered by `file`: the load's
// JSON line.
// With `stopAfter`, Escape is typed into the window that long after the click,
// as a user who stops a long count.
QByteArray loadOnce(DialogAnswerer &answerer, const QString &file,
                    std::optional<std::chrono::milliseconds> stopAfter,
                    std::optional<std::chrono::milliseconds> progressEvery)
{
    answerer.Clear();
    answerer.ChooseFile(QFileInfo(file).absoluteFilePath());
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, [] {
        QWidget *focused = QApplication::focusWidget();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(focused != nullptr ? focused : frmMain, &press);
    });
    if (stopAfter)
        stop.start(*stopAfter);

    using Clock = std::chrono::steady_clock;
    // A timer that is always due shows when the load lets pending events run.
    std::vector<Clock::time_point> dispatches;
    dispatches.reserve(1 << 16);
    QTimer watch;
    watch.setInterval(0);
    // The first dispatch at which the grid draws the route found, if one
    // came before the load's end.
    std::optional<Clock::time_point> routeDrawn;
    QObject::connect(&watch, &QTimer::timeout, [&dispatches, &routeDrawn] {
        // Kept a millisecond apart at least, however long the load: a list
        // that stopped when full read every load past some ten minutes as
        // one long wait from there to its end.
        const Clock::time_point now = Clock::now();
        if (dispatches.empty() || now - dispatches.back() >= std::chrono::milliseconds(1))
            dispatches.push_back(now);
        if (!routeDrawn && frmMain->DrawsRouteFound())
            routeDrawn = Clock::now();
    });
    watch.start();
    // The search stage runs from one status text to the next.
    std::optional<Clock::time_point> searching, drawing;
    frmMain->sbStatus->OnPanelTextChange = [&](int index) {
        const QString &text = frmMain->sbStatus->PanelText(index);
        if (index == 0 && text == QString::fromUtf8(Texts::Searching))
            searching = Clock::now();
        else if (index == 0 && text == QString::fromUtf8(Texts::Drawing))
            drawing = Clock::now();
    };
    // What the bar showed, as a user glancing at it now and then would see it.
    QJsonArray progress;
    QTimer look;
    std::optional<Clock::time_point> lookFrom;
    if (progressEvery) {
        look.setInterval(*progressEvery);
        QObject::connect(&look, &QTimer::timeout, [&] {
            const TStatusBar &bar = *frmMain->sbStatus;
            if (!bar.ProgressShown())
                return;
            progress.append(
                QJsonArray{std::chrono::duration<double>(Clock::now() - *lookFrom).count(),
                           bar.ProgressBusy() ? QJsonValue() : QJsonValue(bar.Progress()),
                           bar.ProgressText()});
        });
        look.start();
    }
    ResetPeakResident();
    const Clock::time_point clicked = Clock::now();
    lookFrom = clicked;
    frmMain->btnNacist->click();
    const Clock::time_point done = Clock::now();
    watch.stop();
    look.stop();
    frmMain->sbStatus->OnPanelTextChange = nullptr;
    const auto secondsBetween = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    // From the file's choice on: the load without the dialog.
    const Clock::time_point chosen =
        answerer.FileDialogs().empty() ? clicked : answerer.FileDialogs().front().closed;

    const std::optional<THistorie> &shortest = FoundPaths.Shortest();
    QJsonArray boxes;
    for (const DialogAnswerer::BoxSeen &box : answerer.Boxes())
        boxes.append(
            QJsonObject{{"caption", box.caption}, {"text", box.text}, {"detail", box.detail}});

    std::vector<std::pair<const char *, JsonValueText>> members{
        {"file", file},
        {"status", QJsonArray{frmMain->sbStatus->PanelText(0), frmMain->sbStatus->PanelText(1)}},
        {"boxes", boxes},
        {"map_width", MapWidth},
        {"map_height", MapHeight},
        {"routes", JsonValueText::Count(FoundPaths.Count())},
        // False when the count stopped early: "routes" is then a lower bound.
        {"routes_complete", FoundPaths.Complete()},
        {"shortest_points",
         shortest ? QJsonValue(static_cast<qint64>(shortest->size())) : QJsonValue()},
        {"seconds", secondsBetween(clicked, done)},
        {"load_seconds", secondsBetween(chosen, done)},
        {"search_seconds",
         searching && drawing ? QJsonValue(secondsBetween(*searching, *drawing)) : QJsonValue()},
        {"route_seconds", shortest
                              ? QJsonValue(secondsBetween(chosen, routeDrawn ? *routeDrawn : done))
                              : QJsonValue()},
        {"longest_wait_seconds", longestWait(dispatches, chosen, done)},
        {"peak_rss_bytes", static_cast<qint64>(PeakResidentBytes())},
        {"estimate", estimateJson(frmMain->ShownEstimate())},
        {"exact_need_bytes",
         frmMain->GuessedExactNeed() > 0 && std::isfinite(frmMain->GuessedExactNeed())
             ? QJsonValue(frmMain->GuessedExactNeed())
             : QJsonValue()},
    };
    if (progressEvery)
        members.emplace_back("progress", progress);
    return jsonObjectInOrder(members);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);

    ToolCommandLine commandLine(QStringLiteral(
        "Loads each map file in turn through the main window, headless, and prints one JSON "
        "line per load."));
    const QCommandLineOption printMap(QStringLiteral("print-map"),
                                      QStringLiteral("Print the map store after each load."));
    commandLine.AddOption(printMap);
    const QCommandLineOption stopAfter(
        QStringLiteral("stop-after"),
        QStringLiteral("Press Escape in the window SECONDS into each load."),
        QStringLiteral("SECONDS"));
    commandLine.AddOption(stopAfter);
    const QCommandLineOption estimateOnly(
        QStringLiteral("estimate-only"),
        QStringLiteral("Estimate the routes without counting them exactly."));
    commandLine.AddOption(estimateOnly);
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("The estimate's seed, for repeatable estimates."),
                                  QStringLiteral("N"));
    commandLine.AddOption(seed);
    const QCommandLineOption estimateSeconds(QStringLiteral("estimate-seconds"),
                                             QStringLiteral("The estimate's time (10)."),
                                             QStringLiteral("SECONDS"));
    commandLine.AddOption(estimateSeconds);
    const QCommandLineOption progressEvery(
        QStringLiteral("progress-every"),
        QStringLiteral("List what the progress bar showed every SECONDS of each load."),
        QStringLiteral("SECONDS"));
    commandLine.AddOption(progressEvery);
    commandLine.AddPositional(QStringLiteral("FILE"), QStringLiteral("Map files to load."),
                              QStringLiteral("FILE..."));
    commandLine.SetArgumentCount(1, -1);
    if (const std::optional<int> exitCode = commandLine.Parse(argc, argv))
        return *exitCode;

    std::optional<std::chrono::milliseconds> stopAfterMs;
    if (commandLine.IsSet(stopAfter)) {
        bool number = false;
        const double seconds = commandLine.Value(stopAfter).toDouble(&number);
        if (!number || seconds < 0)
            return commandLine.Fail(QStringLiteral("--stop-after takes seconds, not \"%1\"")
                                        .arg(commandLine.Value(stopAfter)));
        stopAfterMs = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    }
    std::optional<std::chrono::milliseconds> progressEveryMs;
    if (commandLine.IsSet(progressEvery)) {
        bool number = false;
        const double seconds = commandLine.Value(progressEvery).toDouble(&number);
        if (!number || seconds <= 0)
            return commandLine.Fail(QStringLiteral("--progress-every takes seconds, not \"%1\"")
                                        .arg(commandLine.Value(progressEvery)));
        progressEveryMs =
            std::chrono::milliseconds(std::max(1LL, static_cast<long long>(seconds * 1000)));
    }

    TfrmMain::EstimateChoice estimating;
    estimating.only = commandLine.IsSet(estimateOnly);
    estimating.repeatable = commandLine.IsSet(seed);
    if (commandLine.IsSet(seed)) {
        bool number = false;
        estimating.seed = commandLine.Value(seed).toULongLong(&number);
        if (!number || estimating.seed == 0)
            return commandLine.Fail(QStringLiteral("--seed takes a number of 1 or more, not \"%1\"")
                                        .arg(commandLine.Value(seed)));
    }
    if (commandLine.IsSet(estimateSeconds)) {
        bool number = false;
        estimating.seconds = commandLine.Value(estimateSeconds).toDouble(&number);
        if (!number || !(estimating.seconds > 0))
            return commandLine.Fail(QStringLiteral("--estimate-seconds takes seconds, not \"%1\"")
                                        .arg(commandLine.Value(estimateSeconds)));
    }

    Application->Title = QStringLiteral("Cestomer");
    Application->Initialize();
    UseProgramTexts();
    Application->CreateForm(frmMain);
    frmMain->SetEstimateChoice(estimating);
    // Loads made to be measured are none of the user's recent maps.
    frmMain->SetRemembersMaps(false);
    frmMain->show();

    DialogAnswerer answerer;
    const QStringList files = commandLine.Arguments();
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (i > 0) {
            // What the main loop does between two clicks.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        const QByteArray line = loadOnce(answerer, files[i], stopAfterMs, progressEveryMs);
        std::fwrite(line.data(), 1, static_cast<std::size_t>(line.size()), stdout);
        std::fputc('\n', stdout);
        if (commandLine.IsSet(printMap))
            printMapStore();
        std::fflush(stdout);
    }
    // Every load that ran ends well, whatever box it showed.
    return 0;
}
