#pragma once
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>
#include <array>

// "Export as HTML": the HTML file and up to seven fields for the export of the current list.
class frmExport : public QWidget {
    Q_OBJECT
public:
    static frmExport* get();
    static bool exists();
    static void unload();

    QLabel* Label1 = nullptr;                  // "HTML File:"
    QLineEdit* txtHTMLfile = nullptr;
    std::array<QLabel*, 2> lbc{};              // "Browse", "Export"
    QLabel* Label2 = nullptr;                  // "Select Fields:"
    std::array<QLabel*, 7> lblField{};         // the field slots
    QListWidget* lstFields = nullptr;
    int openSlot() const { return m_openSlot; }

    // The releases of the label buttons and slots (button 1 is the left one).
    void lbcMouseUp(int index, int button);
    void lblFieldMouseUp(int slot, int button);
    // A choice in the field list.
    void lstFieldsClick(int row);
    // The save dialog: the chosen path, or "" (logged) when cancelled.
    QString browseForFile();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmExport(QWidget* parent = nullptr);
    void loadActiveFields();
    void saveActiveFields();
    int m_openSlot = -1;
};
