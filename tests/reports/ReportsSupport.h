// What the result-window tests share: statistics files written by the
// statistics layer, files read back, workbooks read back by openpyxl, and
// running code inside a window's modal loop.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "ScratchFolder.h"
#include "package/ZipArchive.h"
#include "statistics/SingleRecord.h"
#include "statistics/Statistic.h"
#include "ui/ModalFormsStack.h"
#include "util/Cp1251.h"
#include "util/DateTime.h"

namespace mirvex::testing {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline TDateTime At(int year, int month, int day, int hour, int minute, double second) {
    TDateTime date = 0, time = 0;
    EXPECT_TRUE(TryEncodeDate(year, month, day, date));
    EXPECT_TRUE(TryEncodeTime(hour, minute, 0, 0, time));
    return date + time + second / 86400.0;
}

// A record of a session that started at `start` and lasted `seconds`.
inline TSingleRecord Session(const std::string& userUtf8, TDateTime start, double seconds) {
    TSingleRecord r;
    r.TestGuid = "{TEST}";
    r.TestFileName = "test.mxt";
    r.UserName = Cp1251(userUtf8);
    r.StartTime = start;
    r.FinishTime = start + seconds / 86400.0;
    r.NetAddr = "HOST";
    return r;
}

// Appends the records to a new statistics file at `path`.
inline void WriteStatistics(const std::string& path, const std::vector<TSingleRecord>& records) {
    TStatistic statistic;
    statistic.LoadFromFile(path);
    for (const TSingleRecord& r : records) ASSERT_GE(statistic.Append(r), 0);
}

// Writes a statistics file in one go, each record with the Id it carries
// (for files no single program would write: large ones, or ones whose
// records share an Id).
inline void WriteStatisticsAsIs(const std::string& path, const std::vector<TSingleRecord>& records) {
    TZipArchive archive;
    archive.CreateNew(path);
    std::string index;
    for (std::size_t i = 0; i < records.size(); ++i) {
        TMemoryStream body;
        ASSERT_TRUE(WriteRecordBody(body, records[i]));
        const std::string name = StatEntryName(static_cast<int>(i + 1));
        ASSERT_TRUE(archive.Put(name, body.Bytes()).Ok());
        index += name + "\r\n";
    }
    ASSERT_TRUE(archive.Put("Index", index.data(), index.size()).Ok());
    ASSERT_TRUE(archive.Commit().Ok());
}

// Runs `body` with the newest open window of type T as soon as one is
// open (looking again every few milliseconds, for at most five seconds);
// the body must end that window's modal loop.
template <typename T>
void WhenShown(std::function<void(T&)> body) {
    auto* timer = new QTimer;
    auto* tries = new int(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, body] {
        const auto& forms = ui::TStackedModalForm::OpenStackedForms();
        for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
            auto* window = dynamic_cast<T*>(*it);
            if (!window || !window->isVisible()) continue;
            timer->stop();
            timer->deleteLater();
            delete tries;
            body(*window);
            return;
        }
        if (++*tries < 1000) return;
        timer->stop();
        timer->deleteLater();
        delete tries;
        ADD_FAILURE() << "no such window was shown";
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    timer->start();
}

// The first sheet of a workbook as openpyxl reads it (Debian's Python).
inline QJsonObject ReadWorkbook(const std::string& path, const std::string& scratch) {
    const std::string out = scratch + "/workbook.json";
    const std::string command = std::string("/usr/bin/python3 '") + MIRVEX_READ_XLSX + "' '" + path + "' >'" + out +
                                "' 2>&1";
    const int raw = std::system(command.c_str());
    const std::string text = ReadFile(out);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << text;
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

}  // namespace mirvex::testing
