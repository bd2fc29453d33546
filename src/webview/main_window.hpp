#pragma once
// What the start-up code does with the main window, without knowing GTK.

namespace zelmo::webview {

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void unminimize() = 0;
  virtual void focus() = 0;
};

}  // namespace zelmo::webview
