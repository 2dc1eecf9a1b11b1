/*
 * Opens one empty titled window and runs Qt's event loop until quit.
 */
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationDisplayName("Kelvano");
  QMainWindow window;
  window.setWindowTitle("Kelvano V0.1");
  window.show();
  return app.exec();
}
