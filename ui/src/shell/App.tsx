import { useEffect, useState } from 'react';
import { invoke } from '../bridge';

export function App() {
  const [version, setVersion] = useState<string | null>(null);

  useEffect(() => {
    let mounted = true;
    invoke<unknown>('plugin:app|version').then(
      (value) => {
        if (mounted && typeof value === 'string' && value !== '') setVersion(value);
      },
      // Without an answer the frame simply shows no version.
      () => undefined,
    );
    return () => {
      mounted = false;
    };
  }, []);

  return (
    <div className="app-frame" data-testid="app-frame">
      <span className="app-name">Vantrel</span>
      {version !== null && <span className="app-version">v{version}</span>}
    </div>
  );
}
