#pragma once
// 采集设置: the dialog of the crawl choices: regions (one or more), pages per keyword, pauses,
// detail concurrency, retries, proxy and the certificate check, and where the history is kept
// (本机, or a PostgreSQL server by connection string). It edits a copy; the caller keeps the
// result when the dialog is accepted. OK stays off while no region is chosen, while a proxy is
// not an http://, https:// or socks5:// address, and while the server's connection string is
// empty or unreadable, each with a reason. A password is never part of the settings: one typed
// in its field or inside the connection string is handed out apart (historyPassword), for the
// caller to keep for this run only.

#include <vector>

#include <QDialog>

#include "host/crawl_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class CrawlSettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit CrawlSettingsDialog(const CrawlSettings& settings, QWidget* parent = nullptr);

    // The choices as the dialog shows them; the history server without any password.
    CrawlSettings settings() const;
    // The history server's password as typed (in its field, or else inside the connection
    // string); "" when none was.
    std::string historyPassword() const;
    // Shows these choices (e.g. the first-run ones).
    void showSettings(const CrawlSettings& settings);

    void accept() override;

private:
    void updateOk();
    QString historyProblem() const;

    std::vector<QCheckBox*> regionBoxes_;
    QSpinBox* maxPages_ = nullptr;
    QSpinBox* listDelay_ = nullptr;
    QSpinBox* detailDelay_ = nullptr;
    QSpinBox* concurrency_ = nullptr;
    QSpinBox* retries_ = nullptr;
    QLineEdit* proxy_ = nullptr;
    QCheckBox* ignoreCertificates_ = nullptr;
    QRadioButton* historyLocal_ = nullptr;
    QRadioButton* historyServer_ = nullptr;
    QLineEdit* historyConnection_ = nullptr;
    QLineEdit* historyPasswordEdit_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* ok_ = nullptr;
};
