import { Fragment } from 'react';
import { boldRuns, readReleaseNotes } from './releaseNotes';

function Line({ text }: { text: string }) {
  return (
    <>
      {boldRuns(text).map((run, index) => (run.bold ? <strong key={index}>{run.text}</strong> : <Fragment key={index}>{run.text}</Fragment>))}
    </>
  );
}

export function ReleaseNotes({ notes }: { notes: string }) {
  return (
    <div className="update-notes">
      {readReleaseNotes(notes).map((block, index) => {
        if (block.kind === 'heading') {
          const Tag = `h${block.level}` as 'h1';
          return (
            <Tag key={index} className={`update-notes-h${block.level}`}>
              <Line text={block.text} />
            </Tag>
          );
        }
        if (block.kind === 'list')
          return (
            <ul key={index}>
              {block.items.map((item, i) => (
                <li key={i}>
                  <Line text={item} />
                </li>
              ))}
            </ul>
          );
        return (
          <p key={index}>
            <Line text={block.text} />
          </p>
        );
      })}
    </div>
  );
}
