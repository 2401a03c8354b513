#pragma once
#include "core/frmSettings.h"
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <array>

// "RSS Feed Details": one item of the RSS list. Author, date and title can be edited and are
// stored by "Save & Exit"; "Mark as New" sets the item's NEW mark at once.
class frmRSSFeedDetails : public QWidget {
    Q_OBJECT
public:
    using LabelButton = frmSettings::LabelButton;

    static frmRSSFeedDetails* get();
    static bool exists();
    static void unload();
    // Edits of the open window go into its item, as "Save & Exit" stores them; the window stays.
    static void storeEdits();

    std::array<QLabel*, 7> lblStat{};
    std::array<QLineEdit*, 7> txtStat{};
    std::array<LabelButton*, 6> lbc{};   // 0-3 "Visit", 4 "Cancel", 5 "Save & Exit"
    QCheckBox* chkNew = nullptr;         // "Mark as New"

    // The number and the ID number of the item shown; the item is found again by its ID
    // (rssMan.shownFileNum).
    double fileNum() const { return m_fileNum; }
    void setFileNum(double n) { m_fileNum = n; }
    QString fileID() const { return m_fileID; }
    void setFileID(const QString& id) { m_fileID = id; }
    bool changes() const { return m_changes; }
    void setChanges(bool b);
    // Ticks or clears the "Mark as New" box without acting on it.
    void setNewBox(bool isNew);
    // The action of a label button on the release of the left button.
    void lbcClick(int index);
    // "Mark as New" pressed (a key or any mouse button): the item takes the state the box is about to take.
    void chkNewPressed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmRSSFeedDetails(QWidget* parent = nullptr);
    double m_fileNum = 0;
    QString m_fileID;
    bool m_changes = false;
    bool m_closingByButton = false;
};
