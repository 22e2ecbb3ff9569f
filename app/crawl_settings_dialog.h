#pragma once
// 采集设置: the dialog of the crawl choices: regions (one or more), pages per keyword, pauses,
// detail concurrency, retries, proxy and the certificate check. It edits a copy; the caller
// keeps the result when the dialog is accepted. OK stays off while no region is chosen, and a
// proxy that is not an http://, https:// or socks5:// address is refused with a reason.

#include <vector>

#include <QDialog>

#include "host/crawl_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class CrawlSettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit CrawlSettingsDialog(const CrawlSettings& settings, QWidget* parent = nullptr);

    // The choices as the dialog shows them (the history server as it was given).
    CrawlSettings settings() const;
    // Shows these choices (e.g. the first-run ones).
    void showSettings(const CrawlSettings& settings);

    void accept() override;

private:
    void updateOk();

    CrawlSettings given_;
    std::vector<QCheckBox*> regionBoxes_;
    QSpinBox* maxPages_ = nullptr;
    QSpinBox* listDelay_ = nullptr;
    QSpinBox* detailDelay_ = nullptr;
    QSpinBox* concurrency_ = nullptr;
    QSpinBox* retries_ = nullptr;
    QLineEdit* proxy_ = nullptr;
    QCheckBox* ignoreCertificates_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* ok_ = nullptr;
};
