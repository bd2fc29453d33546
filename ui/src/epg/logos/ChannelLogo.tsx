// A channel's logo in its tile. Dark logos get a light tile (measured once per
// URL and remembered); the image comes through the desktop logo cache when
// the user turned it on. Until the picture is there the tile shows the name's
// first letter, so a row never shows an empty tile while its logo loads.
import { memo, useEffect, useRef, useState } from 'react';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { getCachedLogoUrl, peekCachedLogoUrl } from './logoCache';
import { logoContentBox, logoNaturalSize, smartTrimLayout, type ContentBox } from './logoContentBox';
import { isLogoLoaded, markLogoLoaded } from './logoPrefetch';
import { logoLuminanceVerdict, peekLogoVerdict, VERDICT_RESET_EVENT, type LogoVerdict } from './logoVerdict';

export interface ChannelLogoProps {
  src?: string | null;
  name?: string;
  className?: string;
  placeholderClass?: string;
  lazy?: boolean;
  background?: string | null;
  defaultBackground?: string | null;
  padding?: string | null;
  shape?: string | null;
}

const LOADING_STYLE = { position: 'absolute', width: 1, height: 1, opacity: 0 } as const;

const isMode = (value: unknown): value is 'light' | 'dark' => value === 'light' || value === 'dark';

export const ChannelLogo = memo(function ChannelLogo(props: ChannelLogoProps) {
  const { src, name = '', className = 'guide-channel-logo', placeholderClass = 'logo-placeholder', lazy = true } = props;
  const cacheEnabled = useSettingsStore((s) => s.logoCacheEnabled) === true;
  const detection = useSettingsStore((s) => s.logoLightBackgroundDetection) !== false;
  const globalBackground = useSettingsStore((s) => s.logoDefaultBackground);
  const globalPadding = useSettingsStore((s) => s.channelLogoPadding);
  const smartTrim = useSettingsStore((s) => s.logoSmartTrim) === true;
  const url = typeof src === 'string' ? src.trim() : '';

  const [shown, setShown] = useState<string>(() => (cacheEnabled ? peekCachedLogoUrl(url) ?? url : url));
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    setFailed(false);
    let gone = false;
    setShown(cacheEnabled ? peekCachedLogoUrl(url) ?? url : url);
    if (url !== '' && cacheEnabled) {
      void getCachedLogoUrl(url, true).then((answer) => {
        if (!gone) setShown(answer);
      });
    }
    return () => {
      gone = true;
    };
  }, [url, cacheEnabled]);

  const mode = isMode(props.background) ? props.background : isMode(props.defaultBackground) ? props.defaultBackground : isMode(globalBackground) ? globalBackground : 'auto';
  const [verdict, setVerdict] = useState<LogoVerdict | undefined>(() => (url === '' ? undefined : peekLogoVerdict(url)));
  const image = useRef<HTMLImageElement | null>(null);
  useEffect(() => setVerdict(url === '' ? undefined : peekLogoVerdict(url)), [url]);
  const judge = () => {
    if (mode !== 'auto' || !detection || url === '') return;
    void logoLuminanceVerdict(url, image.current).then((answer) => {
      if (answer === 'dark') setVerdict('dark');
    });
  };
  useEffect(() => {
    const reset = () => {
      setVerdict(url === '' ? undefined : peekLogoVerdict(url));
      judge();
    };
    window.addEventListener(VERDICT_RESET_EVENT, reset);
    return () => window.removeEventListener(VERDICT_RESET_EVENT, reset);
    // `judge` reads only these; registering again on every render cost each row a listener swap per frame.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [url, mode, detection]);

  const tile = useRef<HTMLSpanElement | null>(null);
  const [box, setBox] = useState<ContentBox | null>(null);
  const [trimmed, setTrimmed] = useState(false);
  useEffect(() => setBox(null), [url]);
  const measureBox = () => {
    if (!smartTrim || url === '') return;
    const asked = url;
    void logoContentBox(url, image.current).then((found) => {
      if (asked === url) setBox(found);
    });
  };
  // Placed from the tile's inner box, again whenever the tile is resized; the variables change only when the place does.
  useEffect(() => {
    const element = tile.current;
    if (!smartTrim || box === null || element === null) {
      setTrimmed(false);
      return;
    }
    const place = () => {
      const picture = image.current;
      const natural = picture && picture.naturalWidth > 0 ? { w: picture.naturalWidth, h: picture.naturalHeight } : logoNaturalSize(url);
      const style = getComputedStyle(element);
      const padLeft = Number.parseFloat(style.paddingLeft) || 0;
      const padTop = Number.parseFloat(style.paddingTop) || 0;
      const inner = {
        width: element.clientWidth - padLeft - (Number.parseFloat(style.paddingRight) || 0),
        height: element.clientHeight - padTop - (Number.parseFloat(style.paddingBottom) || 0),
        paddingLeft: padLeft,
        paddingTop: padTop,
      };
      const layout = natural === undefined || element.clientWidth === 0 ? null : smartTrimLayout(box, natural, inner);
      setTrimmed(layout !== null);
      if (layout === null) return;
      for (const [name, value] of [['--smart-trim-x', layout.x], ['--smart-trim-y', layout.y], ['--smart-trim-w', layout.w], ['--smart-trim-h', layout.h]] as const) {
        const text = `${value}px`;
        if (element.style.getPropertyValue(name) !== text) element.style.setProperty(name, text);
      }
    };
    place();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(place);
    observer.observe(element);
    return () => observer.disconnect();
  }, [smartTrim, box, url]);
  useEffect(() => {
    if (smartTrim && image.current?.complete) measureBox();
    // Measured when the setting is turned on for a picture already shown; a new picture measures on load.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [smartTrim]);

  const paddingChoice = props.padding ?? null;
  const padded = paddingChoice === 'none' ? false : paddingChoice === 'default' || paddingChoice === 'padded' ? true : globalPadding !== 'none';
  const onLight = mode === 'light' || (mode === 'auto' && detection && verdict === 'dark');
  const classes = [className, onLight ? 'logo-on-light' : '', padded ? 'logo-padded' : 'no-padding', props.shape === 'rectangle' ? 'logo-shape-rectangle' : props.shape === 'square' ? 'logo-shape-square' : '', trimmed ? 'logo-smart-trim' : '']
    .filter((c) => c !== '')
    .join(' ');
  const showImage = url !== '' && shown !== '' && !failed;
  // A picture shown or decoded before is held by the browser: it shows in the first frame, with no letter first.
  const [loadedSrc, setLoadedSrc] = useState<string | null>(null);
  const loaded = loadedSrc === shown || isLogoLoaded(shown);
  const letter = <span className={placeholderClass}>{name.trim().charAt(0).toUpperCase() || '?'}</span>;
  return (
    <span ref={tile} className={classes} aria-hidden="true">
      {showImage && !loaded && letter}
      {showImage ? (
        <img
          ref={image}
          src={shown}
          alt=""
          decoding="async"
          loading={lazy ? 'lazy' : 'eager'}
          // Out of the tile's flow, a pixel and unseen while it loads; still laid out, so a lazy picture is fetched.
          style={loaded ? undefined : LOADING_STYLE}
          onLoad={() => {
            markLogoLoaded(shown);
            setLoadedSrc(shown);
            judge();
            measureBox();
          }}
          onError={() => setFailed(true)}
        />
      ) : (
        letter
      )}
    </span>
  );
});
