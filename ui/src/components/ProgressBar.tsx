import { cn } from './cn'

interface ProgressBarProps {
  // What assistive technology reads as the bar's name: which file it shows.
  fileName: string
  fileType: string
  progress: number
  trackClassName: string
  fillClassName: string
}

export function progressBarName(fileName: string, fileType: string): string {
  return `Download progress of ${fileName} (${fileType})`
}

// The track is the bar; its value is the rounded percent, the fill is drawn
// at the exact one.
export function ProgressBar({ fileName, fileType, progress, trackClassName, fillClassName }: ProgressBarProps) {
  return (
    <div
      role="progressbar"
      aria-label={progressBarName(fileName, fileType)}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(progress)}
      className={cn('w-full overflow-hidden rounded-full bg-slate-100 dark:bg-slate-800', trackClassName)}
    >
      <div
        className={cn('h-full rounded-full transition-all duration-300', fillClassName)}
        style={{ width: `${progress}%` }}
      />
    </div>
  )
}
