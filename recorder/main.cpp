// TovrikRecorder: creates the application and its recorder window.
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tovrik Recorder");
    return 0;
}
