// Draws Markdown (the changelog) from marked's tokens as React elements: no
// HTML string ever reaches the page, so markup written in an entry shows as
// the text it is, and a link opens only when it is http or https, in the
// user's browser. Plain CommonMark: a bare web address stays text.
import { Lexer, type Token, type Tokens } from 'marked';
import { Fragment, useMemo, type ReactNode } from 'react';
import { isWebLink, openWebLink } from '../externalLink';
import './changelog.css';

const lexerOptions = { gfm: false } as const;

const openLink = (href: string) => openWebLink(href, 'changelog');

function inline(tokens: Token[] | undefined): ReactNode {
  return (tokens ?? []).map((token, index) => <Fragment key={index}>{inlineToken(token)}</Fragment>);
}

function inlineToken(token: Token): ReactNode {
  switch (token.type) {
    case 'strong':
      return <strong>{inline((token as Tokens.Strong).tokens)}</strong>;
    case 'em':
      return <em>{inline((token as Tokens.Em).tokens)}</em>;
    case 'del':
      return <del>{inline((token as Tokens.Del).tokens)}</del>;
    case 'codespan':
      return <code className="changelog-code">{decodeEntities((token as Tokens.Codespan).text)}</code>;
    case 'br':
      return <br />;
    case 'link': {
      const link = token as Tokens.Link;
      if (!isWebLink(link.href)) return inline(link.tokens);
      return (
        <a
          href={link.href}
          onClick={(event) => {
            event.preventDefault();
            openLink(link.href);
          }}
        >
          {inline(link.tokens)}
        </a>
      );
    }
    case 'text': {
      const text = token as Tokens.Text;
      return text.tokens ? inline(text.tokens) : decodeEntities(text.text);
    }
    case 'escape':
      return (token as Tokens.Escape).text;
    default:
      // Raw HTML, images and anything else: the characters as written.
      return token.raw;
  }
}

// marked's lexer leaves &, <, >, " and ' escaped in text and code; React
// escapes them again, so they are turned back into the characters first.
const ENTITIES: Record<string, string> = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#39;': "'" };
function decodeEntities(text: string): string {
  return text.replace(/&(amp|lt|gt|quot|#39);/g, (entity) => ENTITIES[entity] ?? entity);
}

function block(token: Token, index: number): ReactNode {
  switch (token.type) {
    case 'heading': {
      const heading = token as Tokens.Heading;
      const Tag = `h${Math.min(Math.max(heading.depth, 1), 6)}` as 'h1';
      return <Tag key={index}>{inline(heading.tokens)}</Tag>;
    }
    case 'paragraph':
      return <p key={index}>{inline((token as Tokens.Paragraph).tokens)}</p>;
    case 'list': {
      const list = token as Tokens.List;
      const items = list.items.map((item, i) => <li key={i}>{item.tokens.map(listItemPart)}</li>);
      return list.ordered ? <ol key={index}>{items}</ol> : <ul key={index}>{items}</ul>;
    }
    case 'blockquote':
      return <blockquote key={index}>{(token as Tokens.Blockquote).tokens.map(block)}</blockquote>;
    case 'code':
      return (
        <pre key={index}>
          <code>{(token as Tokens.Code).text}</code>
        </pre>
      );
    case 'hr':
      return <hr key={index} />;
    case 'space':
      return null;
    default:
      return <p key={index}>{token.raw}</p>;
  }
}

// Inside a tight list item the text is a run of inline tokens, a nested list a block.
function listItemPart(token: Token, index: number): ReactNode {
  if (token.type === 'text') return <Fragment key={index}>{inlineToken(token)}</Fragment>;
  return block(token, index);
}

// Each release is a section of its own, from its level-2 heading on: the
// browser lays out only the releases in view (changelog.css), so the long
// text opens without laying out all of it.
function releases(tokens: Token[]): ReactNode[] {
  const out: ReactNode[] = [];
  let section: ReactNode[] | null = null;
  tokens.forEach((token, index) => {
    if (token.type === 'heading' && (token as Tokens.Heading).depth === 2) {
      section = [];
      out.push(
        <section key={index} className="changelog-release">
          {section}
        </section>,
      );
    }
    (section ?? out).push(block(token, index));
  });
  return out;
}

export function ChangelogView({ markdown, className }: { markdown: string; className?: string }) {
  const content = useMemo(() => releases(new Lexer(lexerOptions).lex(markdown)), [markdown]);
  return <div className={className ? `changelog ${className}` : 'changelog'}>{content}</div>;
}
