import type { ReactNode } from 'react'
import { cn } from '../../components/cn'

export function Card({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <div
      className={cn(
        'rounded-xl border border-slate-200 bg-white p-5 shadow-sm dark:border-slate-800 dark:bg-[#0e1017]',
        className,
      )}
    >
      {children}
    </div>
  )
}
