#pragma once
#include <QPlainTextEdit>
#include <QWidget>

// The status log window: every status bar message and running report of this session.
class frmLog : public QWidget {
    Q_OBJECT
public:
    static frmLog* get();
    static bool exists();
    static void unload();

    QPlainTextEdit* txtLog = nullptr;

    // Writes the message to the debug log and appends "hh:mm:ss: message" to the window;
    // past 32,699 characters the window holds only the new line.
    void tLog(const QString& strMessage);

    // The log's text, line breaks as CR LF, and its replacement (the caret goes to the end).
    // While the window is hidden only the text is kept: the box takes it when the window shows.
    QString text() const { return m_text; }
    void setText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    explicit frmLog(QWidget* parent = nullptr);
    // The box filled anew with the whole text, the caret at its end.
    void fillBox();
    QString m_text;
    bool m_boxBehind = false; // the text changed while the window was hidden
};
