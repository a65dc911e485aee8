#pragma once
// User defaults over QSettings, with the system's exact keys ("pemmo.…"). Services take the
// instance they use so tests can pass a temporary one. Keys are stored flat: a key built from an
// outside identifier (containing "/" or "\") never creates a settings group.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace pemmo {

class UserDefaults : public QObject {
    Q_OBJECT
public:
    // Stores in the INI file at `filePath`. A file that is damaged (empty, unreadable, binary,
    // cut short or not settings at all) is reported in the log and kept aside, renamed with the
    // date ("Pemmo.conf.damaged-20250304-151617"), never overwritten; what can still be read from
    // it is carried over. A value that cannot be read (a typed value cut short) is dropped. The
    // file's folder, the file and its kept-aside copies are the user's alone (0700, 0600).
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    // The user's defaults (~/.config/Pemmo/Pemmo.conf, honouring XDG_CONFIG_HOME).
    static UserDefaults& standard();

    bool contains(const QString& key) const;
    // Every stored key, as it was set.
    QStringList keys() const;
    QVariant value(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    QStringList stringList(const QString& key) const;

    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Writes pending changes to disk.
    void sync();
    QString filePath() const;
    // Where a damaged file found at start was kept aside; absent when the file was sound.
    std::optional<QString> damagedFileKeptAs() const { return damagedFileKeptAs_; }

    // The stored form of a key: "%", "/" and "\" percent-encoded so the key stays one flat entry.
    static QString storageKey(const QString& key);

Q_SIGNALS:
    void valueChanged(const QString& key);

private:
    void recoverDamagedFile(const QString& filePath);
    void dropUnreadableValues();
    void ensurePrivateFile();

    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    std::optional<QString> damagedFileKeptAs_;
    bool fileMade_ = false; // the file exists (owner-only) for the first write
};

} // namespace pemmo
