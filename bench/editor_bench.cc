// The editor's card-type switch and record commands on a 'Vorr table of
// 100,000 cards beside the same on one of 10 cards, driven through the real
// editor window on the offscreen platform. Each command should cost the same
// whatever the table's size; the ratios at the end show how close it comes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_report.h"
#include "editor/editor_form.h"
#include "jet/create/database_creator.h"
#include "platform/form.h"
#include "platform/form_runtime.h"
#include "platform/message_box.h"
#include "shell/module1.h"
#include "shell/shell_forms.h"
#include "store/card_type.h"
#include "store/table_name.h"

namespace {

constexpr int kVorr = 0;
const std::string kHouse = "Orsk";

// A card database in a scratch folder with one 'Vorr table of `cards` rows.
class CardFolder {
  public:
    explicit CardFolder(std::size_t cards) {
        const store::CardType& vorr = *store::cardTypeAt(kVorr);
        jet::NewTable table;
        table.name = store::cardTableName(vorr, kHouse);
        table.columns.push_back({"ID", jet::ColumnType::Long, 0, true});
        for (const store::CardField& field : vorr.fields) {
            jet::NewColumn column{std::string(field.name), jet::ColumnType::Text, 255};
            if (field.kind == store::FieldKind::Flag) column.type = jet::ColumnType::Boolean;
            table.columns.push_back(std::move(column));
        }
        table.indexes.push_back({"PrimaryKey", {{"ID"}}, true, true});
        for (std::size_t card = 0; card < cards; ++card) {
            std::vector<jet::Value> row{jet::Null{}};
            for (const store::CardField& field : vorr.fields) {
                if (field.kind == store::FieldKind::Flag) {
                    row.emplace_back(card % 2 == 0);
                } else if (field.name == "Speed") {
                    row.emplace_back(std::string(card % 3 == 0 ? "s" : "f"));
                } else {
                    row.emplace_back(std::string(field.name) + " " + std::to_string(card));
                }
            }
            table.rows.push_back(std::move(row));
        }
        const std::string path = folder_.filePath("1.mdb").toStdString();
        const jet::Status status = jet::createDatabase(path, jet::JetVersion::Jet4, {&table, 1});
        if (!status)
            std::fprintf(stderr, "cannot make %s: %s\n", path.c_str(), status.message().c_str());
    }

    QString path() const { return folder_.path(); }

  private:
    QTemporaryDir folder_;
};

// The editor window open on a folder's 1.mdb with the 'Vorr type chosen.
class EditorOnCards {
  public:
    explicit EditorOnCards(const CardFolder& folder) {
        QDir::setCurrent(folder.path());
        module1_.House = kHouse;
        shell::registerShellForms(runtime_, module1_);
        editor::registerEditorForm(runtime_, module1_);
        form_ = &runtime_.load("Form2");
        form_->setVisible(true);
        chooseVorr();
    }
    ~EditorOnCards() { runtime_.unload("Form2"); }

    // A click on "'Vorr" in the list, also when it is selected already.
    void chooseVorr() {
        platform::ListBox& list = form_->listBox("List1");
        list.setListIndex(-1);
        list.setListIndex(kVorr);
    }

    void click(const char* button) {
        static_cast<QAbstractButton*>(form_->find(button)->widget())->click();
    }

  private:
    shell::Module1 module1_;
    platform::FormRuntime runtime_;
    platform::Form* form_ = nullptr;
};

std::unique_ptr<CardFolder> gLarge;
std::unique_ptr<CardFolder> gSmall;

using Step = std::function<void(EditorOnCards&)>;

void runSteps(benchmark::State& state, const CardFolder* folder, const Step& step) {
    EditorOnCards editor(*folder);
    for (auto _ : state) step(editor);
}

struct Command {
    const char* name;
    Step step;
};

// Pairs that leave the window as they found it, so every iteration is alike.
const std::vector<Command> kCommands{
    {"Switch", [](EditorOnCards& e) { e.chooseVorr(); }},
    {"NextPrevious",
     [](EditorOnCards& e) {
         e.click("Command4");
         e.click("Command5");
     }},
    {"LastFirst",
     [](EditorOnCards& e) {
         e.click("Command7");
         e.click("Command6");
     }},
    {"AddDelete",
     [](EditorOnCards& e) {
         e.click("Command1");
         e.click("Command2");
     }},
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArguments = 1;
    QApplication application(qtArguments, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The offscreen platform warns on every window shown; only errors matter here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtWarningMsg && type != QtInfoMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
        }
    });
    platform::setMessagePresenter([](const QString& title, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    });

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    std::printf("making 'Vorr tables of 100000 and 10 cards...\n");
    gLarge = std::make_unique<CardFolder>(100000);
    gSmall = std::make_unique<CardFolder>(10);
    for (const Command& command : kCommands) {
        for (const auto& [suffix, folder] :
             {std::pair{"100000", gLarge.get()}, std::pair{"10", gSmall.get()}}) {
            benchmark::RegisterBenchmark(
                (std::string(command.name) + suffix).c_str(),
                [folder = folder, step = command.step](benchmark::State& state) {
                    runSteps(state, folder, step);
                })
                ->Unit(benchmark::kMicrosecond);
        }
    }
    bench::RatioReport report;
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();
    std::printf("\n100000 cards against 10, per command:\n");
    for (const Command& command : kCommands) {
        const std::string name(command.name);
        report.printRatio(name, name + "100000", name + "10", "target: about 1x");
    }
    gLarge.reset();
    gSmall.reset();
    return 0;
}
