import { CircleCheck, Info, ShieldAlert, TriangleAlert, type LucideIcon } from 'lucide-react'
import { capitalize } from './logFilter'
import { cn } from '../../components/cn'

const STYLES: Record<string, { className: string; Icon: LucideIcon }> = {
  error: {
    className: 'bg-red-50 text-red-600 border-red-200/60 dark:bg-red-950/20 dark:text-red-400 dark:border-red-900/30',
    Icon: ShieldAlert,
  },
  success: {
    className:
      'bg-emerald-50 text-emerald-600 border-emerald-200/60 dark:bg-emerald-950/20 dark:text-emerald-400 dark:border-emerald-900/30',
    Icon: CircleCheck,
  },
  warn: {
    className:
      'bg-amber-50 text-amber-600 border-amber-200/60 dark:bg-amber-950/20 dark:text-amber-400 dark:border-amber-900/30',
    Icon: TriangleAlert,
  },
}

const OTHER = {
  className:
    'bg-blue-50 text-blue-600 border-blue-200/60 dark:bg-blue-950/20 dark:text-blue-400 dark:border-blue-900/30',
  Icon: Info,
}

export function LevelPill({ level }: { level: string }) {
  // Own keys only: a level such as "constructor" is just another level.
  const { className, Icon } = Object.hasOwn(STYLES, level) ? STYLES[level] : OTHER
  return (
    <span
      data-level={level}
      className={cn(
        'inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-[10px] font-semibold',
        className,
      )}
    >
      <Icon size={12} />
      {capitalize(level)}
    </span>
  )
}
