import { createContext, useCallback, useMemo, useState, type ReactNode } from 'react';

export interface SourcesVersion {
  version: number;
  incrementVersion(): void;
}

// Screens that list sources re-read them when this counter moves after an edit.
export const SourcesVersionContext = createContext<SourcesVersion>({ version: 0, incrementVersion: () => undefined });

export function SourcesVersionProvider({ children }: { children: ReactNode }) {
  const [version, setVersion] = useState(0);
  const incrementVersion = useCallback(() => setVersion((v) => v + 1), []);
  const value = useMemo(() => ({ version, incrementVersion }), [version, incrementVersion]);
  return <SourcesVersionContext.Provider value={value}>{children}</SourcesVersionContext.Provider>;
}
