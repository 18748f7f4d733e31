#ifndef VELKOR_MAINWINDOW_H
#define VELKOR_MAINWINDOW_H

#include <QMainWindow>
#include <memory>

namespace Ui {
class MainWindow;
}

// The program's only top-level window: the lock tree on the left, the pages in tabs on the
// right, the sibling tools and the language in the menu.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The window of this process while it exists, null otherwise.
    static MainWindow *instance();

public slots:
    // Brings the window back from minimised; the message itself carries nothing we use.
    void ReceiveMessage(QString szMsg);

private slots:
    void on_actionOpen_Encryption_Tool_triggered();
    void on_actionExit_triggered();
    void on_actionOpen_Batch_Tool_triggered();
    void on_actionMake_K2U_triggered();
    void on_actionchinese_simpilified_triggered();
    void on_actionenglish_triggered();

private:
    // The check marks show the language in effect, which changes only with a restart.
    void showRunningLanguage();
    void switchLanguage(int language);

    std::unique_ptr<Ui::MainWindow> ui_;
};

#endif
