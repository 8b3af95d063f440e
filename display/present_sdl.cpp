// The window backend over SDL2. The frame goes into a streaming ARGB texture at its own size; it is
// scaled up by whole factors with nearest-neighbour into a target texture at least as large as the
// picture in the window, and that is scaled down to the window with linear filtering. So 350 lines
// shown on 480 keep even line heights, and a window of a whole multiple of the mode shows it crisp.
#include "display/present_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/frame_rgb.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"

namespace display {
namespace {

constexpr char kProgramName[] = "mapdupe";
constexpr char kTitleSeparator[] = " \u2014 ";  // an em dash between the caption and the program
constexpr int kEventWaitMs = 200;               // a blocking key read looks at the window this often
constexpr int kEventWaitWithConsoleMs = 20;     // and this often when the terminal's keys count as well

// DOS scan codes of Alt with the letters a-z.
constexpr uint8_t kAltLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr uint8_t kScanAltDigit1 = 0x78;  // Alt+1 to Alt+9 are 78h-80h, Alt+0 is 81h

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

WindowKey Code(uint8_t code) {
  WindowKey key;
  key.count = 1;
  key.codes[0] = code;
  return key;
}

WindowKey Scan(uint8_t scan) {
  WindowKey key;
  key.count = 2;
  key.codes[1] = scan;
  return key;
}

}  // namespace

std::string WindowTitle(std::string_view caption) {
  if (caption.empty()) return kProgramName;
  std::string title;
  for (const char c : caption) title.append(platform::Cp437ToUtf8(static_cast<uint8_t>(c)));
  return title + kTitleSeparator + kProgramName;
}

WindowKey TranslateWindowKey(int32_t keycode, uint16_t mod) {
  const bool alt = (mod & KMOD_ALT) != 0;
  const bool left_alt = (mod & KMOD_LALT) != 0;  // right Alt is AltGr on many layouts: its text counts
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool shift = (mod & KMOD_SHIFT) != 0;
  if ((keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER) && alt) {
    WindowKey key;
    key.full_screen_toggle = true;
    return key;
  }
  switch (keycode) {
    case SDLK_F11: {
      WindowKey key;
      key.full_screen_toggle = true;
      return key;
    }
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Code(platform::kKeyEnter);
    case SDLK_ESCAPE:
      return Code(platform::kKeyEscape);
    case SDLK_BACKSPACE:
      return Code(8);
    case SDLK_TAB:
      return shift ? Scan(platform::kScanShiftTab) : Code(9);
    case SDLK_UP:
      return Scan(platform::kScanUp);
    case SDLK_DOWN:
      return Scan(platform::kScanDown);
    case SDLK_LEFT:
      return Scan(platform::kScanLeft);
    case SDLK_RIGHT:
      return Scan(platform::kScanRight);
    case SDLK_HOME:
      return Scan(platform::kScanHome);
    case SDLK_END:
      return Scan(platform::kScanEnd);
    case SDLK_PAGEUP:
      return Scan(platform::kScanPageUp);
    case SDLK_PAGEDOWN:
      return Scan(platform::kScanPageDown);
    case SDLK_INSERT:
      return Scan(platform::kScanInsert);
    case SDLK_DELETE:
      return Scan(platform::kScanDelete);
    case SDLK_F12:
      return Scan(platform::kScanF12);
    default:
      break;
  }
  if (keycode >= SDLK_F1 && keycode <= SDLK_F10) {
    return Scan(static_cast<uint8_t>(platform::kScanF1 + (keycode - SDLK_F1)));
  }
  if (keycode >= SDLK_a && keycode <= SDLK_z) {
    if (left_alt) {
      WindowKey key = Scan(kAltLetterScan[keycode - SDLK_a]);
      key.drop_text = true;
      return key;
    }
    if (ctrl && !alt) return Code(static_cast<uint8_t>(keycode - SDLK_a + 1));
  }
  if (keycode >= SDLK_0 && keycode <= SDLK_9 && left_alt) {
    WindowKey key = Scan(
        static_cast<uint8_t>(keycode == SDLK_0 ? kScanAltDigit1 + 9 : kScanAltDigit1 + (keycode - SDLK_1)));
    key.drop_text = true;
    return key;
  }
  return WindowKey{};
}

SdlFrameBackend::SdlFrameBackend(platform::Console& console) : console_(console) {}

SdlFrameBackend::~SdlFrameBackend() { Shutdown(); }

void SdlFrameBackend::Shutdown() {
  if (scaled_texture_ != nullptr) SDL_DestroyTexture(scaled_texture_);
  if (frame_texture_ != nullptr) SDL_DestroyTexture(frame_texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  scaled_texture_ = frame_texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  // SDL's video stays initialised until the process ends: shutting it down unloads the X libraries
  // SDL loaded, and what they still hold would then read as leaks. The window is gone already.
  started_ = false;
  visible_ = false;
}

bool SdlFrameBackend::Start(std::string* reason) {
  if (started_) return true;
  // The program's own handlers restore the terminal on SIGINT and SIGTERM; SDL must not take them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // Closing the window is a key for the viewer, not the end of the program.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Only a display the user can see will do: SDL's off-screen and console drivers would "start" and
  // then wait for keys nobody can type. A driver named in SDL_VIDEODRIVER is the user's choice.
  const char* named = std::getenv("SDL_VIDEODRIVER");
  if (named == nullptr || named[0] == '\0') {
    std::string drivers;
    if (Set("DISPLAY")) drivers = "x11";
    if (Set("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    if (drivers.empty()) {
      *reason = "no graphical display: DISPLAY and WAYLAND_DISPLAY are not set";
      return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *reason = SDL_GetError();
    return false;
  }
  started_ = true;
  title_ = WindowTitle("");
  window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (window_ != nullptr && renderer_ == nullptr)
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    *reason = SDL_GetError();
    Shutdown();
    return false;
  }
  SDL_StartTextInput();
  failed_ = false;
  return true;
}

void SdlFrameBackend::Fail(std::string_view what) {
  std::fprintf(stderr, "MAPDUPE_DISPLAY: the window failed (%s: %s); maps are not shown.\n",
               std::string(what).c_str(), PrintableText(SDL_GetError()).c_str());
  failed_ = true;
  keys_.clear();
  Shutdown();
}

void SdlFrameBackend::SetTitle() {
  // X11 converts the title through the character type of the C locale, which the program keeps for
  // everything else; in the "C" locale a title beyond ASCII comes out garbled or not at all.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  SDL_SetWindowTitle(window_, title_.c_str());
  if (utf8) std::setlocale(LC_CTYPE, saved.c_str());
}

void SdlFrameBackend::EnterGraphics(uint16_t, uint16_t) {
  // The window is shown, at the mode's size, with the mode's first frame: a mode set on the way to the
  // map's own mode must not flash a window of another size.
}

void SdlFrameBackend::ShowWindowFor(const Frame& frame) {
  const WindowSize wanted = WindowSizeFor(frame.width, frame.height);
  // A size the user gave the window is kept as long as the modes shown want the same size.
  if (wanted != sized_for_ && !full_screen()) {
    SDL_SetWindowSize(window_, wanted.width, wanted.height);
    if (!visible_) SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    sized_for_ = wanted;
    needs_render_ = true;
  }
  const std::string title = WindowTitle(frame.caption);
  if (title != title_) {
    title_ = title;
    SetTitle();
  }
  if (!visible_) {
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    visible_ = true;
    needs_render_ = true;
    // Keys typed into the window before it showed this screen are not for it.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    SDL_FlushEvent(SDL_QUIT);
    keys_.clear();
    drop_text_ = false;
  }
}

void SdlFrameBackend::ReturnToText() {
  if (!started_ || failed_) return;
  // What was typed for the viewer and not read goes with it, in the window and in the terminal.
  keys_.clear();
  if (console_.input_is_terminal()) console_.DiscardTypeahead();
  if (!visible_) return;
  SDL_HideWindow(window_);
  SDL_PumpEvents();
  visible_ = false;
}

bool SdlFrameBackend::EnsureTextures(int scale_x, int scale_y) {
  if (frame_texture_ == nullptr) {
    frame_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                       frame_width_, frame_height_);
    if (frame_texture_ == nullptr) return false;
    SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeNearest);
  }
  const int want_width = frame_width_ * scale_x;
  const int want_height = frame_height_ * scale_y;
  if (scaled_texture_ != nullptr && (scaled_width_ != want_width || scaled_height_ != want_height)) {
    SDL_DestroyTexture(scaled_texture_);
    scaled_texture_ = nullptr;
  }
  if (scaled_texture_ == nullptr && (scale_x > 1 || scale_y > 1)) {
    scaled_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                        want_width, want_height);
    // Without a target texture the frame is scaled in one linear step.
    if (scaled_texture_ != nullptr) {
      SDL_SetTextureScaleMode(scaled_texture_, SDL_ScaleModeLinear);
      scaled_width_ = want_width;
      scaled_height_ = want_height;
    }
  }
  return true;
}

bool SdlFrameBackend::Render() {
  needs_render_ = false;
  if (frame_width_ == 0 || frame_height_ == 0 || !visible_) return true;
  int out_width = 0, out_height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &out_width, &out_height) != 0) return false;
  image_rect_ =
      FitAspect(ShownAspectOf(static_cast<uint16_t>(frame_width_), static_cast<uint16_t>(frame_height_)),
                out_width, out_height);
  // Whole factors that reach the picture's size, within what the renderer can hold.
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  const int max_width = info.max_texture_width > 0 ? info.max_texture_width : 4096;
  const int max_height = info.max_texture_height > 0 ? info.max_texture_height : 4096;
  auto factor = [](int want, int have, int limit) {
    int f = std::max(1, (want + have - 1) / have);
    while (f > 1 && have * f > limit) --f;
    return f;
  };
  const int scale_x = factor(image_rect_.width, frame_width_, max_width);
  const int scale_y = factor(image_rect_.height, frame_height_, max_height);
  if (!EnsureTextures(scale_x, scale_y)) return false;

  SDL_Texture* source = frame_texture_;
  if (scaled_texture_ != nullptr && SDL_RenderTargetSupported(renderer_) &&
      SDL_SetRenderTarget(renderer_, scaled_texture_) == 0) {
    SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeNearest);
    const bool copied = SDL_RenderCopy(renderer_, frame_texture_, nullptr, nullptr) == 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    if (copied) source = scaled_texture_;
  }
  if (source == frame_texture_) SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeLinear);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect dest{image_rect_.x, image_rect_.y, image_rect_.width, image_rect_.height};
  if (SDL_RenderCopy(renderer_, source, nullptr, &dest) != 0) return false;
  SDL_RenderPresent(renderer_);
  return true;
}

void SdlFrameBackend::Present(const Frame& frame) {
  if (!started_ || failed_ || frame.width == 0 || frame.height == 0) return;
  ShowWindowFor(frame);
  const size_t pixels = static_cast<size_t>(frame.width) * frame.height;
  rgb_.resize(pixels * 3);
  FrameToRgb(frame, rgb_.data());
  const bool same_size = frame.width == frame_width_ && frame.height == frame_height_;
  bool changed = !same_size || frame_texture_ == nullptr;
  if (argb_.size() != pixels) argb_.assign(pixels, 0);
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t value = 0xFF000000u | static_cast<uint32_t>(rgb_[3 * i]) << 16 |
                           static_cast<uint32_t>(rgb_[3 * i + 1]) << 8 | rgb_[3 * i + 2];
    if (argb_[i] != value) {
      argb_[i] = value;
      changed = true;
    }
  }
  if (changed) {
    if (!same_size) {
      if (frame_texture_ != nullptr) SDL_DestroyTexture(frame_texture_);
      if (scaled_texture_ != nullptr) SDL_DestroyTexture(scaled_texture_);
      frame_texture_ = scaled_texture_ = nullptr;
      frame_width_ = frame.width;
      frame_height_ = frame.height;
    }
    if (!EnsureTextures(1, 1)) return Fail("creating the frame texture");
    if (SDL_UpdateTexture(frame_texture_, nullptr, argb_.data(), frame.width * 4) != 0) {
      return Fail("updating the frame texture");
    }
    ++uploads_;
    needs_render_ = true;
  }
  if (needs_render_ && !Render()) Fail("drawing the window");
}

void SdlFrameBackend::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      keys_.push_back(platform::kKeyEscape);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          // Closing the window is the user's Escape; the window goes until the next map is shown.
          keys_.push_back(platform::kKeyEscape);
          SDL_HideWindow(window_);
          visible_ = false;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          needs_render_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN: {
      const WindowKey key = TranslateWindowKey(event.key.keysym.sym, event.key.keysym.mod);
      drop_text_ = key.drop_text;
      if (key.full_screen_toggle) ToggleFullScreen();
      keys_.insert(keys_.end(), key.codes, key.codes + key.count);
      break;
    }
    case SDL_TEXTINPUT: {
      if (drop_text_) {
        drop_text_ = false;
        break;
      }
      std::string_view text(event.text.text, strnlen(event.text.text, sizeof event.text.text));
      while (!text.empty()) {
        const platform::DecodedKey key = platform::DecodeKey(text, false);
        if (key.consumed == 0) break;
        keys_.insert(keys_.end(), key.codes, key.codes + key.count);
        text.remove_prefix(key.consumed);
      }
      break;
    }
    default:
      break;
  }
}

bool SdlFrameBackend::full_screen() const {
  return own_full_screen_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlFrameBackend::ToggleFullScreen() {
  needs_render_ = true;
  if (own_full_screen_) {
    own_full_screen_ = false;
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
    // Where the window was, as SDL knows it; that can be out of date when others moved the window
    // (without a window manager SDL may miss it), so a place off the screen is replaced by the middle.
    SDL_Rect bounds{};
    const bool on_screen =
        SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &bounds) == 0 &&
        windowed_.x >= bounds.x && windowed_.y >= bounds.y &&
        windowed_.x + windowed_.width <= bounds.x + bounds.w &&
        windowed_.y + windowed_.height <= bounds.y + bounds.h;
    SDL_SetWindowPosition(window_, on_screen ? windowed_.x : SDL_WINDOWPOS_CENTERED,
                          on_screen ? windowed_.y : SDL_WINDOWPOS_CENTERED);
  } else if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) {
    SDL_SetWindowFullscreen(window_, 0);
  } else if (OnX11WithoutWindowManager(window_)) {
    // Nobody would act on the request: SDL would draw for the screen's size into the window as it
    // is, showing a corner of the picture. The window is moved and sized to cover the screen instead.
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &bounds) != 0) return;
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
    own_full_screen_ = true;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
  } else {
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
}

void SdlFrameBackend::PumpEvents() {
  SDL_Event event;
  while (started_ && !failed_ && SDL_PollEvent(&event) == 1) HandleEvent(event);
  if (started_ && !failed_ && needs_render_ && visible_ && !Render()) Fail("drawing the window");
}

void SdlFrameBackend::TakeConsoleKeys() {
  if (!console_.input_is_terminal()) return;  // a key test on other input would read a whole line
  while (console_.KeyWaiting()) keys_.push_back(console_.ReadKey());
}

bool SdlFrameBackend::KeyWaiting() {
  if (!started_ || failed_) return !keys_.empty();
  PumpEvents();
  if (keys_.empty()) TakeConsoleKeys();
  return !keys_.empty();
}

uint8_t SdlFrameBackend::ReadKey() {
  const bool console_keys = console_.input_is_terminal();
  while (keys_.empty()) {
    if (!started_ || failed_) return platform::kKeyEscape;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, console_keys ? kEventWaitWithConsoleMs : kEventWaitMs) == 1) {
      HandleEvent(event);
    }
    PumpEvents();
    // The console's key test waits a little when nothing has come, so this loop does not spin.
    if (keys_.empty()) TakeConsoleKeys();
  }
  const uint8_t code = keys_.front();
  keys_.pop_front();
  return code;
}

}  // namespace display
