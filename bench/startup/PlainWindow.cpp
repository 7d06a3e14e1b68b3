// The yardstick for start-up: a plain Qt main window with a menu bar, a tool bar and a status bar.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu("File");
    window.addToolBar("Tools")->addAction("Action");
    window.setCentralWidget(new QLabel("Plain window"));
    window.statusBar()->showMessage("Ready");
    window.resize(1200, 800);
    window.show();
    return app.exec();
}
