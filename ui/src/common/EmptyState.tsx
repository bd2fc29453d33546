// What a list says when it has nothing to show: a mark, a title and a hint.
// Each screen styles it through its own class (`<className>-icon`, `-title`,
// `-hint` for the parts).
export function EmptyState({ className, title, hint }: { className: string; title: string; hint: string }) {
  return (
    <div className={className} role="status">
      <span className={`${className}-icon`} aria-hidden="true" />
      <p className={`${className}-title`}>{title}</p>
      <p className={`${className}-hint`}>{hint}</p>
    </div>
  );
}
