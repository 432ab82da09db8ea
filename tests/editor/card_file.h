// A card database for one test: made by jetdb in a scratch folder that
// becomes the working directory (the editor opens "1.mdb" there), and read
// back afterwards through the engine.
#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "jet/create/database_creator.h"
#include "jet/database.h"

// One row as text: flags "1" or "0", numbers in decimal, empty for NULL.
using CardRow = std::map<std::string, QString>;

class CardFile {
  public:
    // `createArguments` follow "jetdb create 1.mdb"; empty means no file at all.
    explicit CardFile(const QStringList& createArguments) {
        previous_ = QDir::currentPath();
        QDir::setCurrent(folder_.path());
        if (createArguments.isEmpty()) return;
        QProcess jetdb;
        jetdb.start(GF_JETDB_PATH, QStringList{"create", "1.mdb"} + createArguments);
        made_ = jetdb.waitForFinished(60000) && jetdb.exitCode() == 0;
    }
    // A file of the caller's own tables, for shapes jetdb does not make.
    CardFile(jet::JetVersion version, const std::vector<jet::NewTable>& tables) {
        previous_ = QDir::currentPath();
        QDir::setCurrent(folder_.path());
        made_ =
            jet::createDatabase(folder_.filePath("1.mdb").toStdString(), version, tables).isOk();
    }
    ~CardFile() { QDir::setCurrent(previous_); }
    CardFile(const CardFile&) = delete;
    CardFile& operator=(const CardFile&) = delete;

    bool made() const { return made_; }
    QString folder() const { return folder_.path(); }

    // Every row of a table, in storage order, read through the engine.
    std::vector<CardRow> rows(const std::string& table) const {
        std::vector<CardRow> result;
        auto database = jet::Database::open(folder_.filePath("1.mdb").toStdString());
        if (!database) return result;
        auto cursor = (*database)->openTable(table);
        if (!cursor) return result;
        jet::Cursor& rows = **cursor;
        while (rows.hasRow()) {
            CardRow row;
            const auto values = rows.values();
            if (!values) return result;
            for (std::size_t i = 0; i < values->size(); ++i) {
                row[rows.def().columns[i].name] = toText((*values)[i]);
            }
            result.push_back(std::move(row));
            if (!rows.moveNext().isOk()) return result;
        }
        return result;
    }

    QStringList names(const std::string& table) const {
        QStringList names;
        for (const CardRow& row : rows(table)) names << row.at("Name");
        return names;
    }

    // The table as mdbtools exports it: one line per row after the header.
    QStringList exportedByMdbtools(const QString& table) const {
        QProcess exporter;
        exporter.start("mdb-export", {folder_.filePath("1.mdb"), table});
        if (!exporter.waitForFinished(60000) || exporter.exitCode() != 0) return {"failed"};
        QStringList lines = QString::fromUtf8(exporter.readAllStandardOutput()).split('\n');
        lines.removeAll(QString());
        if (!lines.isEmpty()) lines.removeFirst();
        return lines;
    }

  private:
    static QString toText(const jet::Value& value) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            return QString::fromStdString(*text);
        }
        if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "1" : "0";
        if (const auto* number = std::get_if<int32_t>(&value)) return QString::number(*number);
        if (const auto* number = std::get_if<int16_t>(&value)) return QString::number(*number);
        if (const auto* number = std::get_if<uint8_t>(&value)) return QString::number(*number);
        return {};
    }

    QTemporaryDir folder_;
    QString previous_;
    bool made_ = false;
};
