// One programme in a channel lane: placed on the time axis, marked live, past,
// recording or scheduled, and activated by click, Enter or Space (catch-up
// for a past or running programme of a channel that has it, else the channel).
import { memo, useMemo, type KeyboardEvent, type MouseEvent } from 'react';
import { RecordingIndicator } from '../dvr';
import {
  blockClasses,
  blockContent,
  blockState,
  catchupRequest,
  type BlockProgram,
  type CatchupRequest,
} from './programBlock';
import { formatGuideSpan } from './timeLabel';
import { computeProgramBlockLayout } from './timeWindow';

export interface GuideProgram extends BlockProgram {
  id: string;
  stream_id: string;
  subtitle?: string | null;
  description?: string | null;
}

export interface ProgramBlockProps {
  program: GuideProgram;
  windowStart: Date;
  windowEnd: Date;
  pixelsPerHour: number;
  now: number;
  catchupAvailable: boolean;
  isRecording?: boolean;
  isScheduled?: boolean;
  onActivate(): void;
  onCatchup?(request: CatchupRequest): void;
  onContextMenu?(event: MouseEvent, program: GuideProgram): void;
  /** The guide's clock format and the catch-up hint, given by the lane so a block reads no store of its own. */
  clockFormat: string;
  catchupHint: string;
  /** The block holds the grid's one stop in the Tab order. */
  tabStop?: boolean;
}

function ProgramBlockInner(props: ProgramBlockProps) {
  const { program, windowStart, windowEnd, pixelsPerHour, now, catchupAvailable, isRecording = false, isScheduled = false } = props;
  const { clockFormat } = props;
  const layout = useMemo(
    () => computeProgramBlockLayout(program, windowStart, windowEnd, pixelsPerHour),
    [program, windowStart, windowEnd, pixelsPerHour],
  );
  if (!layout.visible) return null;

  const state = blockState(program, now, catchupAvailable);
  const usesCatchup = state.catchup && props.onCatchup !== undefined;
  const content = blockContent(layout.width, isRecording, isScheduled);
  const second = program.subtitle || program.description;
  const tooltip = [
    program.title ?? '',
    ...(program.subtitle ? [program.subtitle] : []),
    formatGuideSpan(program.start, program.end, clockFormat),
    ...(program.description ? ['', program.description] : []),
    ...(state.catchup ? ['', props.catchupHint] : []),
  ].join('\n');

  const activate = () => {
    if (usesCatchup) props.onCatchup!(catchupRequest(program));
    else props.onActivate();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    activate();
  };

  return (
    <div
      className={blockClasses(state, isRecording, isScheduled)}
      role="button"
      tabIndex={props.tabStop === true ? 0 : -1}
      data-program-id={program.id}
      title={tooltip}
      style={{
        position: 'absolute',
        left: layout.left,
        width: layout.width,
        cursor: usesCatchup || state.current ? 'pointer' : undefined,
      }}
      onClick={activate}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => {
        if (props.onContextMenu === undefined) return;
        event.preventDefault();
        props.onContextMenu(event, program);
      }}
    >
      <div className="program-block-title">
        {content.indicator !== null && <RecordingIndicator variant={content.indicator} />}
        <span className="program-block-title-text">{program.title}</span>
      </div>
      {content.secondLine && second && <div className="program-block-detail">{second}</div>}
    </div>
  );
}

export const ProgramBlock = memo(ProgramBlockInner);
