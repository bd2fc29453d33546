// The line under the movie and series column that tells how to drag its
// sources and categories; once read (10 s, or its close button) it is gone
// for good.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { dismissDragHint, dragHintDismissed, hotkeyLabel } from './sidebarOrder';

export const DRAG_HINT_MS = 10_000;

export function SidebarDragHint({ hotkey }: { hotkey: string }) {
  const { t } = useTranslation();
  const [shown, setShown] = useState(false);
  useEffect(() => {
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    void dragHintDismissed().then((dismissed) => {
      if (!live || dismissed) return;
      setShown(true);
      timer = setTimeout(() => {
        void dismissDragHint();
        if (live) setShown(false);
      }, DRAG_HINT_MS);
    });
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, []);
  if (!shown) return null;
  return (
    <div className="vod-sidebar-drag-hint" role="note">
      <span>
        {hotkey === 'None' ? t('vod:dragReorderHintAlways') : t('vod:dragReorderHint', { hotkey: hotkeyLabel(hotkey) })}
      </span>
      <button
        type="button"
        aria-label={t('vod:dismissDragHint')}
        title={t('vod:dismissDragHint')}
        onClick={() => {
          setShown(false);
          void dismissDragHint();
        }}
      >
        ×
      </button>
    </div>
  );
}
