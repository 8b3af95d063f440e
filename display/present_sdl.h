// The window frame backend: an SDL2 window titled with the frame's caption ("EGA   MAP1  World —
// mapdupe") that shows each frame at the mode's resolution, scaled to the window with the shape of a
// 4:3 monitor (ShownAspectOf), letterboxed in black, resizable, opening at the mode's WindowSizeFor,
// with F11 or Alt+Enter toggling full screen (the desktop's size, the picture letterboxed in it).
// While the viewer waits, the keys typed in the window, and those typed in the terminal the program
// runs in, are the keyboard; what is left of them when the viewer returns to text is dropped. Closing
// the window counts as Escape. Starts SDL's video on Start, the first time a graphics mode is entered
// and never before; owns the window, its renderer and textures and the queue of key codes. Relies on
// SDL2, frame_rgb.h and the console (platform/console.h).
#ifndef DISPLAY_PRESENT_SDL_H_
#define DISPLAY_PRESENT_SDL_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "display/frame_backend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace display {

// What one key press in the window means for the program.
struct WindowKey {
  int count = 0;  // DOS codes delivered: 0 (none), 1 (a code) or 2 (0, then a scan code)
  uint8_t codes[2] = {0, 0};
  bool full_screen_toggle = false;  // F11 or Alt+Enter: handled by the window, never delivered
  bool drop_text = false;           // the character SDL reports for this press must not be delivered
};

// The meaning of a key press with SDL key code keycode and modifier state mod. Enter 13, Escape 27,
// Backspace 8, Tab 9; Ctrl+letter 1-26; keys without a character code (cursor block, F1-F10, F12,
// Shift+Tab, Alt+letter, Alt+digit) 0 and the DOS scan code. Printable keys give nothing here: their
// character arrives as text input (so the keyboard layout decides it). Other keys give nothing.
WindowKey TranslateWindowKey(int32_t keycode, uint16_t mod);

// The window's title for a frame's caption (CP437): the caption in UTF-8, an em dash and "mapdupe";
// "mapdupe" alone when there is no caption.
std::string WindowTitle(std::string_view caption);

// True when window is shown by X11 and no window manager runs there (present_sdl_x11.cpp): nobody
// then acts on a request for full screen.
bool OnX11WithoutWindowManager(SDL_Window* window);

class SdlFrameBackend : public DeviceFrameBackend {
 public:
  // Takes keys from console as well while its input is a terminal; console must outlive the backend.
  explicit SdlFrameBackend(platform::Console& console);
  // Closes the window. SDL's video, once started, stays initialised until the process ends.
  ~SdlFrameBackend() override;
  SdlFrameBackend(const SdlFrameBackend&) = delete;
  SdlFrameBackend& operator=(const SdlFrameBackend&) = delete;

  std::string_view name() const override { return "window"; }
  std::string_view device() const override { return "window"; }

  // Starts SDL's video and creates the (hidden) window and its renderer. SDL installs no signal
  // handlers, so interrupting the program still restores the terminal. On failure nothing is open and
  // *reason holds SDL's error.
  bool Start(std::string* reason) override;
  // Nothing: the window is shown with the mode's first frame.
  void EnterGraphics(uint16_t width, uint16_t height) override;
  // Hides the window and drops the keys typed for the viewer and not read, the terminal's included.
  void ReturnToText() override;
  // Sizes the window to the frame's mode (WindowSizeFor: 640x480 for the 640-pixel modes, 800x600
  // for 800x600) when that differs from the size of the modes shown before and it is not full screen,
  // titles it with the frame's caption, and shows it when hidden, dropping the keys typed before. Then
  // copies the frame to the window's texture and redraws, only when it differs from the frame shown
  // or the window needs redrawing. A failure of SDL here writes one notice line; the window is closed
  // and from then on frames are not shown and keys come from the console.
  void Present(const Frame& frame) override;

  bool ProvidesKeys() const override { return started_ && !failed_; }
  // Handles the window's events (redraws, full-screen toggle, close), takes the keys waiting in the
  // terminal when standard input is one, and tells whether a key code is queued.
  bool KeyWaiting() override;
  // The next key code, waiting for the window's events and the terminal's keys until there is one.
  uint8_t ReadKey() override;

  // For tests: frames copied to the texture so far, where the frame was last drawn in the window's
  // output pixels, the renderer and window.
  int uploads() const { return uploads_; }
  FitRect image_rect() const { return image_rect_; }
  SDL_Renderer* renderer() const { return renderer_; }
  SDL_Window* window() const { return window_; }
  bool visible() const { return visible_; }

 private:
  platform::Console& console_;
  void ShowWindowFor(const Frame& frame);
  void ToggleFullScreen();
  bool full_screen() const;
  void SetTitle();
  void TakeConsoleKeys();
  void HandleEvent(const SDL_Event& event);
  void PumpEvents();
  bool Render();
  bool EnsureTextures(int scale_x, int scale_y);
  void Fail(std::string_view what);
  void Shutdown();

  bool started_ = false;
  bool failed_ = false;
  WindowSize sized_for_;          // the size the window was last given for a mode
  bool own_full_screen_ = false;  // the window covers the screen by the program's own doing
  FitRect windowed_;              // and where it was before
  std::string title_;
  bool visible_ = false;
  bool needs_render_ = false;
  bool drop_text_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_texture_ = nullptr;   // the frame at its own size, streaming ARGB, nearest
  SDL_Texture* scaled_texture_ = nullptr;  // the frame scaled up by whole factors, a render target
  int frame_width_ = 0, frame_height_ = 0;
  int scaled_width_ = 0, scaled_height_ = 0;
  std::vector<uint8_t> rgb_;
  std::vector<uint32_t> argb_;  // the frame shown, 0xAARRGGBB
  std::deque<uint8_t> keys_;
  int uploads_ = 0;
  FitRect image_rect_;
};

}  // namespace display

#endif  // DISPLAY_PRESENT_SDL_H_
