// What the error card over the video calls a failure: a title, advice and an
// icon chosen by the text the player or the load reported.

export interface ErrorCard {
  title: string;
  advice: string | null;
  icon: string;
}

// The first rule whose text the error contains names it.
const ERROR_RULES: { test: (text: string) => boolean; card: ErrorCard }[] = [
  { test: (text) => text.includes('401'), card: { title: 'player:unauthorizedAccess', advice: 'player:sessionExpiredAdvice', icon: '🔒' } },
  { test: (text) => text.includes('403'), card: { title: 'player:accessForbidden', advice: 'player:accessForbiddenAdvice', icon: '🚫' } },
  { test: (text) => text.includes('404'), card: { title: 'player:streamNotFound', advice: 'player:streamNotFoundAdvice', icon: '🔍' } },
  {
    test: (text) => text.includes('network') || text.includes('connection'),
    card: { title: 'player:connectionError', advice: 'player:connectionErrorAdvice', icon: '📡' },
  },
];

export function errorCard(error: string): ErrorCard {
  return ERROR_RULES.find((rule) => rule.test(error))?.card ?? { title: 'player:playbackError', advice: null, icon: '⚠️' };
}
