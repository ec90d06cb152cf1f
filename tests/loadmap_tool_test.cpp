// The headless driver: one JSON line per load, in a stable shape.

#include "map_shapes.h"
#include "support/temp_dir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <string>

namespace {

struct ToolRun {
    QJsonObject json;
    QByteArray line;
    QByteArray rest;
    int exitCode = -1;
};

ToolRun runLoadmap(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(CESTOMER_LOADMAP_PATH), arguments);
    process.waitForFinished(60000);
    ToolRun run;
    run.exitCode = process.exitCode();
    const QByteArray out = process.readAllStandardOutput();
    const qsizetype end = out.indexOf('\n');
    run.line = out.left(end);
    run.rest = end < 0 ? QByteArray() : out.mid(end + 1);
    run.json = QJsonDocument::fromJson(run.line).object();
    return run;
}

TEST(LoadmapTool, GoodFilePrintsItsLoadAndMap)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.Write("map.txt", "S.\n.C\n"));
    const ToolRun run = runLoadmap({file, "--print-map"});

    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.line.startsWith("{\"file\": ")) << run.line.constData();
    EXPECT_EQ(run.json["file"].toString(), file);
    EXPECT_EQ(run.json["status"].toArray(), (QJsonArray{"Hotovo !", "Nalezeno cest: 5"}));
    EXPECT_TRUE(run.json["boxes"].toArray().isEmpty());
    EXPECT_EQ(run.json["map_width"].toInt(), 2);
    EXPECT_EQ(run.json["map_height"].toInt(), 2);
    EXPECT_EQ(run.json["routes"].toInt(), 5);
    EXPECT_EQ(run.json["shortest_points"].toInt(), 2);
    EXPECT_GT(run.json["seconds"].toDouble(), 0.0);
    EXPECT_GT(run.json["load_seconds"].toDouble(), 0.0);
    EXPECT_LT(run.json["load_seconds"].toDouble(), run.json["seconds"].toDouble());
    EXPECT_GT(run.json["search_seconds"].toDouble(), 0.0);
    EXPECT_LT(run.json["search_seconds"].toDouble(), run.json["load_seconds"].toDouble());
    EXPECT_GT(run.json["longest_wait_seconds"].toDouble(), 0.0);
    EXPECT_LE(run.json["longest_wait_seconds"].toDouble(), run.json["load_seconds"].toDouble());
    EXPECT_GT(run.json["peak_rss_bytes"].toDouble(), 0.0);
    EXPECT_EQ(run.rest, "O.\n.O\n");
}

TEST(LoadmapTool, MissingFileReportsTheReadErrorBox)
{
    TempDir dir;
    const ToolRun run = runLoadmap({QString::fromStdString(dir.PathOf("none.txt"))});

    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.json["status"].toArray()[0].toString(), "Připraven");
    const QJsonArray boxes = run.json["boxes"].toArray();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].toObject()["caption"].toString(), "Chyba");
    EXPECT_EQ(boxes[0].toObject()["text"].toString(), "Chyba při čtení souboru !");
    EXPECT_EQ(run.json["map_width"].toInt(), 0);
    EXPECT_EQ(run.json["routes"].toInt(), 0);
    EXPECT_TRUE(run.json["shortest_points"].isNull());
}

TEST(LoadmapTool, ARouteCountPast53BitsIsPrintedExactly)
{
    TempDir dir;
    std::string file;
    for (const std::string &row : ChainOfBlocksRows(16))
        file += row + '\n';
    const ToolRun run = runLoadmap({QString::fromStdString(dir.Write("chain.txt", file))});

    ASSERT_EQ(run.exitCode, 0);
    const QString panel = run.json["status"].toArray()[1].toString();
    ASSERT_TRUE(panel.startsWith("Nalezeno cest: ")) << panel.toStdString();
    const QByteArray count = panel.mid(15).toLatin1();
    ASSERT_GT(count.size(), 16) << "a count beyond what a double holds exactly";
    EXPECT_TRUE(run.line.contains("\"routes\": " + count + ",")) << run.line.constData();
}

TEST(LoadmapTool, WithoutAFileItExplainsItsUse)
{
    EXPECT_EQ(runLoadmap({}).exitCode, 2);
}

} // namespace
