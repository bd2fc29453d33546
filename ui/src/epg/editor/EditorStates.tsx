// The editors' loading and empty blocks, the same in every tab and grid.
export function EditorLoading({ text }: { text?: string }) {
  return (
    <div className="epg-editor-empty" role="status">
      <span className="guide-spinner" aria-hidden="true" />
      {text !== undefined && <p>{text}</p>}
    </div>
  );
}

export function EditorEmpty({ title, hint }: { title: string; hint?: string }) {
  return (
    <div className="epg-editor-empty">
      <p className="epg-editor-empty-title">{title}</p>
      {hint !== undefined && <p>{hint}</p>}
    </div>
  );
}
