// Small pieces the game centre and the player card share: a tab bar, the "not available" line, a live
// badge and a plain statistics table.
import { useRef, useState, type ReactNode, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';

export interface DetailTab<T extends string> {
  id: T;
  label: string;
}

/** A tab bar over panels; the panel is the caller's, labelled by the chosen tab. */
export function DetailTabs<T extends string>({
  tabs,
  active,
  onChange,
  label,
}: {
  tabs: readonly DetailTab<T>[];
  active: T;
  onChange(tab: T): void;
  label: string;
}) {
  return (
    <div className="gd-tabs" role="tablist" aria-label={label}>
      {tabs.map((tab) => (
        <button
          key={tab.id}
          type="button"
          role="tab"
          id={`gd-tab-${tab.id}`}
          aria-selected={tab.id === active}
          className={tab.id === active ? 'gd-tab gd-tab-active' : 'gd-tab'}
          onClick={() => onChange(tab.id)}
        >
          {tab.label}
        </button>
      ))}
    </div>
  );
}

export function TabPanel({ id, children }: { id: string; children: ReactNode }) {
  return (
    <div className="gd-panel" role="tabpanel" aria-labelledby={`gd-tab-${id}`}>
      {children}
    </div>
  );
}

export function Unavailable({ text }: { text: string }) {
  return <p className="gd-empty">{text}</p>;
}

export function LiveBadge() {
  const { t } = useTranslation();
  return <span className="gd-live">{t('sports:live')}</span>;
}

/** A statistics table: a first column, then one per label (its description as the tooltip). */
export function StatTable({
  first,
  labels,
  descriptions = [],
  rows,
}: {
  first: string;
  labels: readonly string[];
  descriptions?: readonly string[];
  rows: readonly { key: string; head: ReactNode; cells: readonly string[]; onOpen?: () => void }[];
}) {
  return (
    <div className="gd-table-wrap">
      <table className="gd-table">
        <thead>
          <tr>
            <th scope="col">{first}</th>
            {labels.map((label, index) => (
              <th key={`${label}-${index}`} scope="col" title={descriptions[index] || undefined}>
                {label}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <tr key={row.key}>
              <th scope="row">
                {row.onOpen === undefined ? (
                  row.head
                ) : (
                  <button type="button" className="gd-row-link" onClick={row.onOpen}>
                    {row.head}
                  </button>
                )}
              </th>
              {row.cells.map((cell, index) => (
                <td key={index}>{cell}</td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

/** The chosen tab of a tabbed layout; choosing one scrolls its body back to the top. */
export function useDetailTab<T extends string>(first: T): [T, (tab: T) => void, RefObject<HTMLDivElement | null>] {
  const [tab, setTab] = useState<T>(first);
  const body = useRef<HTMLDivElement>(null);
  const choose = (next: T) => {
    setTab(next);
    body.current?.scrollTo?.({ top: 0 });
  };
  return [tab, choose, body];
}
