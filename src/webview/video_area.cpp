#include "webview/video_area.hpp"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>
#include <gdk/gdkx.h>
#include <mpv/render_gl.h>

#include <atomic>

#include "player/mpv_core.hpp"
#include "webview/main_thread.hpp"

namespace zelmo::webview {

namespace {

void* gl_function(void*, const char* name) {
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default()))
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

// Draws an embedded instance into the GL area: the render context lives and
// dies on the main thread with the area's GL context current; libmpv's update
// callback only asks the main loop for a redraw.
class GlVideoOutput : public player::VideoOutput {
 public:
  explicit GlVideoOutput(GtkGLArea* area) : area_(area) {
    g_signal_connect(area, "render", G_CALLBACK(+[](GtkGLArea*, GdkGLContext*, gpointer self) -> gboolean {
                       static_cast<GlVideoOutput*>(self)->render();
                       return TRUE;
                     }),
                     this);
    g_signal_connect(area, "unrealize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GlVideoOutput*>(self)->free_context();
                     }),
                     this);
    g_signal_connect(area, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GlVideoOutput*>(self)->area_ = nullptr;
                     }),
                     this);
  }

  std::vector<std::pair<std::string, std::string>> fixed_options() const override { return {{"vo", "libmpv"}}; }

  std::expected<void, std::string> attach(std::shared_ptr<player::MpvInstance> instance) override {
    return on_main_thread_and_wait([&]() -> std::expected<void, std::string> {
      if (!area_) return std::unexpected(std::string("the video area is gone"));
      gtk_widget_realize(GTK_WIDGET(area_));
      gtk_gl_area_make_current(area_);
      if (GError* error = gtk_gl_area_get_error(area_))
        return std::unexpected("no GL context for the video area: " + std::string(error->message));
      free_context();
      mpv_opengl_init_params gl{gl_function, nullptr};
      mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                                   {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
      mpv_render_context* context = nullptr;
      if (int rc = mpv_render_context_create(&context, instance->get(), params); rc < 0)
        return std::unexpected("render context: " + player::libmpv_failure(rc));
      context_ = context;
      instance_ = std::move(instance);
      if (!updates_stopped_) mpv_render_context_set_update_callback(context_, &GlVideoOutput::on_update, this);
      gtk_gl_area_queue_render(area_);
      return {};
    });
  }

  std::expected<void, std::string> place(int x, int y, int width, int height) override {
    return on_main_thread_and_wait([&]() -> std::expected<void, std::string> {
      if (!area_) return {};
      GtkWidget* surface = GTK_WIDGET(area_);
      bool fill = width == 0 && height == 0;
      // The page measures in physical pixels; GTK lays out in logical ones.
      int scale = std::max(gtk_widget_get_scale_factor(surface), 1);
      gtk_widget_set_halign(surface, fill ? GTK_ALIGN_FILL : GTK_ALIGN_START);
      gtk_widget_set_valign(surface, fill ? GTK_ALIGN_FILL : GTK_ALIGN_START);
      gtk_widget_set_margin_start(surface, fill ? 0 : std::max(x, 0) / scale);
      gtk_widget_set_margin_top(surface, fill ? 0 : std::max(y, 0) / scale);
      gtk_widget_set_size_request(surface, fill ? -1 : std::max(width, 1) / scale, fill ? -1 : std::max(height, 1) / scale);
      gtk_widget_queue_resize(surface);
      return {};
    });
  }

  void show_frames(bool shown) override {
    frames_shown_ = shown;
    on_main_thread([this] {
      if (area_) gtk_gl_area_queue_render(area_);
    });
  }

  // On the main thread, before its loop ends: libmpv asks for no redraw
  // after this (it calls the callback under the lock that clearing it takes),
  // and a redraw it asked for before, still queued, does nothing.
  void stop_updates() {
    updates_stopped_ = true;
    if (context_) mpv_render_context_set_update_callback(context_, nullptr, nullptr);
  }

  void detach() override {
    on_main_thread_and_wait([this] {
      free_context();
      if (area_) gtk_gl_area_queue_render(area_);
      return 0;
    });
  }

 private:
  static void on_update(void* self) {
    on_main_thread([output = static_cast<GlVideoOutput*>(self)] {
      if (output->context_ && output->area_ && !output->updates_stopped_) gtk_gl_area_queue_render(output->area_);
    });
  }

  void free_context() {
    if (!context_) return;
    if (area_) gtk_gl_area_make_current(area_);
    mpv_render_context_set_update_callback(context_, nullptr, nullptr);
    mpv_render_context_free(context_);
    context_ = nullptr;
    instance_.reset();
  }

  void render() {
    bool shown = frames_shown_;
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    if (context_) {
      // libmpv's frame is always drawn as it asks: a frame it cannot present
      // holds the next file's playback start back. While no frame may show
      // (a stop, or a new load before its first frame) it is covered below.
      int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area_));
      mpv_opengl_fbo fbo{static_cast<int>(framebuffer), gtk_widget_get_allocated_width(GTK_WIDGET(area_)) * scale,
                         gtk_widget_get_allocated_height(GTK_WIDGET(area_)) * scale, 0};
      int flip = 1;
      mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                   {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
      mpv_render_context_render(context_, params);
    }
    if (!context_ || !shown) {
      // Nothing to show: the default theme's background (#080808, as the page's
      // splash), which is also what the window shows before the page's first frame.
      // libmpv may leave its own target and scissor bound.
      glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
      glDisable(GL_SCISSOR_TEST);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      constexpr float kIdle = 8.0F / 255.0F;
      glClearColor(kIdle, kIdle, kIdle, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  }

  GtkGLArea* area_;
  mpv_render_context* context_ = nullptr;
  std::shared_ptr<player::MpvInstance> instance_;
  std::atomic<bool> frames_shown_ = false;
  std::atomic<bool> updates_stopped_ = false;
};

}  // namespace

VideoArea::VideoArea() {
  surface_ = gtk_gl_area_new();
  gtk_widget_set_name(surface_, "video-area");
  gtk_gl_area_set_auto_render(GTK_GL_AREA(surface_), FALSE);
  output_ = std::make_shared<GlVideoOutput>(GTK_GL_AREA(surface_));
  overlay_ = GTK_OVERLAY(gtk_overlay_new());
  gtk_container_add(GTK_CONTAINER(overlay_), surface_);
}

void VideoArea::add_layer(GtkWidget* layer) { gtk_overlay_add_overlay(overlay_, layer); }

void VideoArea::stop_frame_updates() { static_cast<GlVideoOutput*>(output_.get())->stop_updates(); }

}  // namespace zelmo::webview
