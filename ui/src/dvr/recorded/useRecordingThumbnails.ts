// The recordings' pictures as object URLs: each fetched once while its
// recording is listed, released when it leaves the list and when the tab
// goes away. A picture that cannot be had leaves the card without one.
import { useEffect, useRef, useState } from 'react';
import { getRecordingThumbnail, type DvrRecording } from '../dvrOperations';

export function useRecordingThumbnails(recordings: DvrRecording[]): Record<number, string> {
  const [urls, setUrls] = useState<Record<number, string>>({});
  // What was made or is being asked for, so that a list that changes while
  // a fetch runs asks nothing twice and leaks nothing.
  const made = useRef(new Map<number, string>());
  const asked = useRef(new Set<number>());
  const listed = useRef(new Set<number>());
  const live = useRef(true);

  useEffect(() => {
    const ids = new Set(recordings.filter((r) => typeof r.id === 'number' && r.thumbnail_path).map((r) => r.id));
    listed.current = ids;
    let dropped = false;
    for (const [id, url] of made.current) {
      if (ids.has(id)) continue;
      URL.revokeObjectURL(url);
      made.current.delete(id);
      dropped = true;
    }
    if (dropped) setUrls(Object.fromEntries(made.current));
    for (const id of ids) {
      if (made.current.has(id) || asked.current.has(id)) continue;
      asked.current.add(id);
      void getRecordingThumbnail(id)
        .then((bytes) => {
          if (bytes === null || !live.current || !listed.current.has(id)) return;
          made.current.set(id, URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'image/jpeg' })));
          setUrls(Object.fromEntries(made.current));
        })
        .catch(() => undefined)
        .finally(() => asked.current.delete(id));
    }
  }, [recordings]);

  useEffect(() => {
    live.current = true;
    const urlsMade = made.current;
    return () => {
      live.current = false;
      for (const url of urlsMade.values()) URL.revokeObjectURL(url);
      urlsMade.clear();
    };
  }, []);

  return urls;
}
