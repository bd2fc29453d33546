// The interface font: the stack for the chosen family, the Chinese lists for
// a Chinese interface, and the face of the user's own font.
import { rootElement, setProperty } from './rootStyle';

const INTER_STACK = "'Inter', system-ui, sans-serif";
const CUSTOM_FAMILY = 'custom-uploaded-font';
export const CUSTOM_FONT_FACE_ID = 'custom-theme-font-face';

// Families that may not be loaded yet when first named: the stack is set only
// once the browser has the face, so the text does not change font twice.
const NAMED_STACKS: Record<string, { family: string; stack: string }> = {
  switzer: { family: 'Switzer', stack: "'Switzer', sans-serif" },
  sentient: { family: 'Sentient', stack: "'Sentient', serif" },
  fraunces: { family: 'Fraunces', stack: "'Fraunces', serif" },
  'cabinet-grotesk': { family: 'Cabinet Grotesk', stack: "'Cabinet Grotesk', sans-serif" },
};

const TRADITIONAL_CHINESE = "'Microsoft JhengHei', 'PingFang TC', 'Noto Sans CJK TC', 'Heiti TC', sans-serif";
const SIMPLIFIED_CHINESE = "'Microsoft YaHei', 'PingFang SC', 'Noto Sans CJK SC', 'Source Han Sans SC', sans-serif";

export interface FontInputs {
  family: string;
  fontData: string;
  format: string;
  language: string;
}

// The font data goes into a style rule: only base64 text may, or it could end the rule.
const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

function usableFontData({ family, fontData }: FontInputs): boolean {
  return family === 'custom' && fontData !== '' && BASE64.test(fontData);
}

export function fontStack(inputs: FontInputs): string {
  const stack = usableFontData(inputs)
    ? `'${CUSTOM_FAMILY}', sans-serif`
    : (NAMED_STACKS[inputs.family]?.stack ?? INTER_STACK);
  if (!inputs.language.startsWith('zh')) return stack;
  const first = stack.split(',')[0];
  return `${first}, ${inputs.language === 'zh-TW' ? TRADITIONAL_CHINESE : SIMPLIFIED_CHINESE}`;
}

function fontFaceRule(fontData: string, format: string): string {
  const kind = /^[a-z0-9-]+$/i.test(format) ? format.toLowerCase() : 'woff2';
  return (
    `@font-face { font-family: '${CUSTOM_FAMILY}'; src: url(data:font/${kind};base64,${fontData}) ` +
    `format('${kind}'); font-weight: 100 900; font-style: normal; font-display: block; }`
  );
}

function updateFontFace(inputs: FontInputs): void {
  let element = document.getElementById(CUSTOM_FONT_FACE_ID);
  if (!usableFontData(inputs)) {
    element?.remove();
    return;
  }
  const rule = fontFaceRule(inputs.fontData, inputs.format);
  if (element === null) {
    element = document.createElement('style');
    element.id = CUSTOM_FONT_FACE_ID;
    document.head.appendChild(element);
  }
  if (element.textContent !== rule) element.textContent = rule;
}

// The stack of the latest call, which a face still loading must not overwrite.
let wantedStack = '';

export function applyFont(inputs: FontInputs, root: HTMLElement = rootElement()): void {
  const stack = fontStack(inputs);
  wantedStack = stack;
  updateFontFace(inputs);
  if (root.style.getPropertyValue('--font-family') === stack) return;
  const named = usableFontData(inputs) ? undefined : NAMED_STACKS[inputs.family];
  const fonts = typeof document.fonts?.load === 'function' ? document.fonts : null;
  if (named !== undefined && fonts !== null) {
    // A later choice made while this face loads wins over it.
    const set = () => {
      if (wantedStack === stack) setProperty(root, '--font-family', stack);
    };
    fonts.load(`400 1em '${named.family}'`).then(set, set);
  } else {
    setProperty(root, '--font-family', stack);
  }
}
