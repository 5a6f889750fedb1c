#pragma once

// A private home for the real `kavro` executable under test: its settings,
// data, logs, runtime and temporary folders, and a fake llama.cpp server on
// its PATH with a model file for it to load. Every remote service (model
// downloads, the backend, analytics, retrieval, the hosted models) points at
// a closed loopback port, so nothing reaches the real hosts.
// Each test writes the rest of its user's settings into settingsPath().
//
//   test::AppHome home;
//   UserDefaults(home.settingsPath()).setOpenAIMode(true);
//   process.setProcessEnvironment(home.environment());
//
// Needs KAVRO_TEST_FAKE_RUNNER, the fake model server's path.

#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace kavro::test {

class AppHome {
public:
    AppHome() {
        QDir home(m_home.path());
        for (const char* folder : {".config/com.kavro", ".local/share/com.kavro", "runtime", "bin", "tmp"})
            home.mkpath(QString::fromLatin1(folder));
        ::chmod(QFile::encodeName(path(QStringLiteral("runtime"))).constData(), 0700);
        QFile::link(QStringLiteral(KAVRO_TEST_FAKE_RUNNER), path(QStringLiteral("bin/llama-server")));
        QFile model(dataPath(QStringLiteral("model.gguf")));
        model.open(QIODevice::WriteOnly);
        model.write("GGUF");
        UserDefaults defaults(settingsPath());
        defaults.setCurrentModel(7);
        // Every remote service at a loopback port nobody answers on; a test that needs one points it at its
        // peer.
        const QString nobody = QStringLiteral("http://127.0.0.1:9");
        for (const QLatin1String key :
             {SettingsKey::modelHubBaseURL, SettingsKey::modelStorageBaseURL, SettingsKey::backendProjectURL,
              SettingsKey::analyticsBaseURL, SettingsKey::retrievalServiceBaseURL})
            defaults.setValue(key, nobody);
        defaults.setValue(SettingsKey::openAIBaseURL, nobody + QStringLiteral("/v1"));
        defaults.setValue(SettingsKey::kavroAIBaseURL, nobody + QStringLiteral("/v1"));
        defaults.sync();
    }

    [[nodiscard]] QString path(const QString& relative) const {
        return QDir(m_home.path()).filePath(relative);
    }
    [[nodiscard]] QString dataPath(const QString& relative) const {
        return path(QStringLiteral(".local/share/com.kavro/") + relative);
    }
    [[nodiscard]] QString settingsPath() const {
        return path(QStringLiteral(".config/com.kavro/settings.json"));
    }
    [[nodiscard]] QString logPath() const { return dataPath(QStringLiteral("logs/kavro.log")); }
    // Where the fake model server records the arguments it was started with.
    [[nodiscard]] QString runnerRecord() const { return path(QStringLiteral("runner.args")); }

    // The environment of a process of this home's user, on the test's display
    // (offscreen without one).
    [[nodiscard]] QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                 "XDG_DOCUMENTS_DIR", "KAVRO_OPENAI_API_KEY"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("PATH"),
                           path(QStringLiteral("bin")) + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("KAVRO_FAKE_RUNNER_RECORD"), runnerRecord());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariableIsEmpty("DISPLAY")
                                                                  ? QStringLiteral("offscreen")
                                                                  : QStringLiteral("xcb"));
        return environment;
    }

    [[nodiscard]] QString log() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    [[nodiscard]] bool crashHold() const { return UserDefaults(settingsPath()).crashHold(); }

    // Live processes whose command line names this home: a model server started for it.
    [[nodiscard]] QList<qint64> serverProcesses() const {
        QList<qint64> pids;
        const QByteArray marker = QFile::encodeName(m_home.path());
        for (const QString& entry :
             QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool isNumber = false;
            const qint64 pid = entry.toLongLong(&isNumber);
            QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
            if (!isNumber || !cmdline.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = cmdline.readAll();
            QFile status(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
            // A zombie has ended already.
            if (text.contains("--model") && text.contains(marker) && status.open(QIODevice::ReadOnly) &&
                !status.readAll().contains(") Z "))
                pids.append(pid);
        }
        return pids;
    }

private:
    QTemporaryDir m_home;
};

} // namespace kavro::test
