// The frame of the mapping and combination sections: a heading with its reset
// and a line of text above the cards.
import type { ReactNode } from 'react';

interface MapSectionProps {
  id: string;
  title: string;
  description: string;
  resetLabel: string;
  onReset(): void;
  children: ReactNode;
}

export function MapSection({ id, title, description, resetLabel, onReset, children }: MapSectionProps) {
  return (
    <section className="controllers-section" aria-labelledby={id}>
      <header className="controllers-section-head">
        <h4 id={id}>{title}</h4>
        <button type="button" className="modal-btn" onClick={onReset}>
          {resetLabel}
        </button>
      </header>
      <p className="controllers-tab-text">{description}</p>
      {children}
    </section>
  );
}
