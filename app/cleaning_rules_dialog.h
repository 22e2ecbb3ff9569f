#pragma once
// The 清洗规则 dialog: every cleaning rule in its order with a tick box, how many rows of the
// current table it would delete or change, and up to three of them (before → after). The counts
// are worked out on threads beside the window, again after every tick; the table must not change
// while the dialog is open.
//
// The choice is kept in the settings file (section [clean], one true/false per rule) by
// loadCleaningChoice / saveCleaningChoice.

#include <atomic>
#include <thread>

#include <QDialog>

#include "data/cleaning_rules.h"
#include "data/data_cleaning.h"

class QLabel;
class QTableWidget;
class QTableWidgetItem;

// The choice kept in the settings file; every rule on when nothing is kept.
CleaningChoice loadCleaningChoice();
void saveCleaningChoice(const CleaningChoice& choice);

class CleaningRulesDialog : public QDialog {
    Q_OBJECT

public:
    CleaningRulesDialog(const JobTable& table, const CleaningChoice& choice, QWidget* parent = nullptr);
    ~CleaningRulesDialog() override;

    // The ticked rules.
    CleaningChoice choice() const { return choice_; }

private:
    void fillRules();
    void recount();
    void showEffects(const CleaningEffects& effects, int generation);
    void ruleTicked(QTableWidgetItem* item);
    void stopCounting();

    const JobTable& table_;
    CleaningChoice choice_;
    QTableWidget* rules_ = nullptr;
    QLabel* summary_ = nullptr;
    std::thread counting_;
    std::atomic<bool> cancel_{false};
    int generation_ = 0;
    bool filling_ = false;
};
