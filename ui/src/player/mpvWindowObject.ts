// window.mpv: the player object of the page, one member per `Bridge` member.
// The bridge installs it with the other page objects (`initPolyfills`), from
// the builder the settings hand it, as the bridge itself knows no player.
import { Bridge } from './Bridge';

function buildMpv() {
  const nothing = () => undefined;
  return {
    init: Bridge.initMpv,
    load: Bridge.loadVideo,
    pause: Bridge.pause,
    resume: Bridge.resume,
    stop: Bridge.stop,
    seek: Bridge.seek,
    setVolume: Bridge.setVolume,
    cycleAudio: Bridge.cycleAudio,
    cycleSubtitle: Bridge.cycleSubtitle,
    toggleMute: Bridge.toggleMute,
    toggleStats: Bridge.toggleStats,
    toggleFullscreen: Bridge.toggleFullscreen,
    getTrackList: Bridge.getTrackList,
    setAudioTrack: Bridge.setAudioTrack,
    setSubtitleTrack: Bridge.setSubtitleTrack,
    addSubtitleFile: Bridge.addSubtitleFile,
    removeSubtitleFile: Bridge.removeSubtitleFile,
    setSubtitleDelay: Bridge.setSubtitleDelay,
    setSubtitleSize: Bridge.setSubtitleSize,
    setSubtitleScale: Bridge.setSubtitleScale,
    setSubAssOverride: Bridge.setSubAssOverride,
    setSubtitleColor: Bridge.setSubtitleColor,
    setSubtitleBackColor: Bridge.setSubtitleBackColor,
    setSubtitleBackOpacity: Bridge.setSubtitleBackOpacity,
    setSubtitleBorderColor: Bridge.setSubtitleBorderColor,
    setSubtitleBorderStyle: Bridge.setSubtitleBorderStyle,
    setSubtitlePos: Bridge.setSubtitlePos,
    setSubtitleAlign: Bridge.setSubtitleAlign,
    buildAudioFilterString: Bridge.buildAudioFilterString,
    applyAudioSettings: Bridge.applyAudioSettings,
    applyHdrSettings: Bridge.applyHdrSettings,
    setProperty: Bridge.setProperty,
    setProperties: Bridge.setProperties,
    getProperty: Bridge.getProperty,
    popoutOpen: Bridge.popoutOpen,
    popoutLoad: Bridge.popoutLoad,
    popoutStop: Bridge.popoutStop,
    popoutClose: Bridge.popoutClose,
    popoutSetProperty: Bridge.popoutSetProperty,
    popoutSetAlwaysOnTop: Bridge.popoutSetAlwaysOnTop,
    popoutIsRunning: Bridge.popoutIsRunning,
    // Kept for callers written for an event-emitting player object; player
    // state reaches the interface through player events instead.
    destroy: nothing,
    onError: nothing,
    removeAllListeners: nothing,
    on: nothing,
    off: nothing,
    getDuration: () => 0,
    getPosition: () => 0,
    getVolume: () => 100,
    getMuted: () => false,
    getPaused: () => false,
  };
}

export type MpvBridge = ReturnType<typeof buildMpv>;

declare global {
  interface Window {
    mpv?: MpvBridge;
  }
}

/** Puts a fresh player object on the page's window. */
export function installPlayerObject(): void {
  window.mpv = buildMpv();
}
