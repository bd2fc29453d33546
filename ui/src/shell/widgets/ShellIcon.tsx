// The home screen's logo: a television with a lightning bolt, drawn in the
// current text colour so it follows the theme.
export function ShellIcon({ className }: { className?: string }) {
  return (
    <svg className={className} viewBox="0 0 600 600" role="img" aria-hidden="true" data-testid="shell-icon">
      <rect x="40" y="90" width="520" height="360" rx="36" fill="none" stroke="currentColor" strokeWidth="34" />
      <line x1="200" y1="450" x2="400" y2="450" stroke="currentColor" strokeWidth="30" />
      <line x1="255" y1="450" x2="300" y2="505" stroke="currentColor" strokeWidth="26" strokeLinecap="round" />
      <line x1="345" y1="450" x2="300" y2="505" stroke="currentColor" strokeWidth="26" strokeLinecap="round" />
      <polygon points="332,140 214,300 300,300 246,420 398,232 306,232 356,140" fill="currentColor" />
    </svg>
  );
}
